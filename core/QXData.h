#pragma once

#include <string>

#include "core/QXObject.h"

// A value holder scripts use to carry one value of each kind.
class QXData : public QXObject {
    QX_DECLARE_TYPE(QXData)
public:
    QXData() = default;

    void setData(void* data) { mData = data; }
    void* getData() const { return mData; }
    void setInt(int value) { mInt = value; }
    int getInt() const { return mInt; }
    void setNumber(float value) { mNumber = value; }
    float getNumber() const { return mNumber; }
    void setBoolean(bool value) { mBoolean = value; }
    bool getBoolean() const { return mBoolean; }
    void setString(const std::string& value) { mString = value; }
    const std::string& getString() const { return mString; }
    // The object is not counted and not released with the holder; null once
    // it is deleted.
    void setObject(QXObject* object) { mObject = object; }
    QXObject* getObject() const { return mObject.get(); }

private:
    void* mData = nullptr;
    int mInt = 0;
    float mNumber = 0.0f;
    bool mBoolean = false;
    std::string mString;
    QXWeakRef<QXObject> mObject;
};
