-- The start script of the script API fuzz target: the driver is loaded by
-- the target itself once this has run.
QXFUZZ_MAIN_RAN = true
