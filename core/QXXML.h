#pragma once

#include <string>

#include "core/QXWeakRef.h"

class QXByteArray;

// Cursor on one element of an XML tree: the element's attributes and text,
// its children's texts, siblings of the same name and cursors on children.
// Every XML format of the engine goes through this interface; QXXMLTree is
// its implementation. The base versions do nothing and answer empty values;
// the typed readers and writers are built once here on top of the text ones.
// Cursors are weak targets: a child cursor watches the document whose tree it
// points into and answers empty values once that document is deleted.
class QXXML : public QXWeakTarget {
public:
    QXXML() = default;
    QXXML(const QXXML&) = delete;
    QXXML& operator=(const QXXML&) = delete;
    virtual ~QXXML() = default;

    // Dead from now on: weak references to the cursor (a table that hands
    // the document out, the document's child cursors) read null, while its
    // memory stays until a free that had to wait (QXLifetime::later) runs.
    void expire() { expireWeakRefs(); }

    virtual void init(const std::string& name) {}
    virtual void load(QXByteArray* bytes) {}
    virtual void save(QXByteArray* bytes) {}
    // New cursors, deleted by the caller.
    virtual QXXML* insert(const std::string& name) { return nullptr; }
    virtual QXXML* element(const std::string& name) { return nullptr; }
    virtual bool hasElement() { return false; }
    virtual void nextElement() {}
    virtual std::string text() { return std::string(); }
    virtual void write(const std::string& name, const std::string& value) {}
    virtual void writeNumber(const std::string& name, float value);
    virtual void writeInt(const std::string& name, int value);
    virtual void set(const std::string& name, const std::string& value) {}
    virtual void setNumber(const std::string& name, float value);
    virtual void setInt(const std::string& name, int value);
    virtual std::string read(const std::string& name) { return std::string(); }
    virtual float readNumber(const std::string& name);
    virtual int readInt(const std::string& name);
    virtual std::string get(const std::string& name) { return std::string(); }
    virtual float getNumber(const std::string& name);
    virtual int getInt(const std::string& name);

    // atof, and sscanf "%d" (0 when the text does not begin with an integer).
    static float textToNumber(const std::string& text);
    static int textToInt(const std::string& text);
};
