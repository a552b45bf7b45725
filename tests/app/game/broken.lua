local missing = nil
missing.field = 1
