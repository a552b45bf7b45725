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
    QXXML();
    QXXML(const QXXML&) = delete;
    QXXML& operator=(const QXXML&) = delete;
    virtual ~QXXML();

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

    // The engine lets go of a document (an asset table's): the cursor (and
    // the document it holds) reads as gone at once, so the table and child
    // cursors no longer reach it, and its memory goes through
    // QXLifetime::later, after any engine code reading it inside a script
    // call has returned.
    static void deleteLater(QXXML* xml);
    // A script's delete and the collector: the same, but freed at once when
    // the script made it inside the running call (QXLifetime::release).
    static void release(QXXML* xml);

    // atof, and sscanf "%d" (0 when the text does not begin with an integer).
    static float textToNumber(const std::string& text);
    static int textToInt(const std::string& text);
};
