#pragma once
// RDynamo: a holder that either owns (and deletes) or borrows an object.
//
// An owning holder deletes its object when reset, reassigned or destroyed;
// a borrowing one never does. Copying keeps the kind: a copy of a borrowing
// holder borrows the same object, a copy of an owning one owns a new copy of
// the object, and a copy of an empty holder is empty.

namespace kx {

template <class T>
class RDynamo {
public:
    T* pointer = nullptr;
    bool owns = true;

    RDynamo() = default;
    RDynamo(const RDynamo& other) { assign(other); }
    RDynamo& operator=(const RDynamo& other)
    {
        assign(other);
        return *this;
    }
    ~RDynamo() { reset(); }

    void reset()
    {
        if (owns)
            delete pointer;
        pointer = nullptr;
        owns = true;
    }
    void borrow(T* p)
    {
        reset();
        pointer = p;
        owns = false;
    }
    // Owns a new object: a copy of *from, or a default one for null. The
    // copy is made before the old object goes, so from may be that object.
    void create(const T* from)
    {
        T* fresh = from ? new T(*from) : new T();
        reset();
        pointer = fresh;
    }
    void assign(const RDynamo& other)
    {
        if (&other == this)
            return;
        if (!other.pointer)
            reset();
        else if (!other.owns)
            borrow(other.pointer);
        else
            create(other.pointer);
    }
};

} // namespace kx
