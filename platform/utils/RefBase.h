#pragma once

// Strong references. A RefBase object owns itself: it is destroyed when the last
// strong reference to it is dropped. sp<T> holds one strong reference and always
// takes the new reference before it drops the old one, so assigning a reference
// the object it already holds keeps that object alive.

#include <atomic>
#include <cstdint>

namespace android {

class RefBase {
public:
    // `id` names the holder of the reference (the address of the sp that holds it).
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    int32_t getStrongCount() const;

protected:
    RefBase();
    virtual ~RefBase();

    // The strong count has just dropped to zero; the default destroys the object.
    virtual void onLastStrongRef(const void* id);
    // The kind of object, as the platform's journal names it.
    virtual const char* refTypeName() const;

private:
    RefBase(const RefBase&) = delete;
    RefBase& operator=(const RefBase&) = delete;

    mutable std::atomic<int32_t> mStrong;
};

template <typename T>
class sp {
public:
    sp() : m_ptr(nullptr) {}
    sp(T* other) : m_ptr(other) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    sp(const sp<T>& other) : m_ptr(other.m_ptr) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    template <typename U>
    sp(const sp<U>& other) : m_ptr(other.get()) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    ~sp() {
        if (m_ptr) m_ptr->decStrong(this);
    }

    // Take the new reference, drop the old one, hold the new object.
    sp& operator=(T* other) {
        if (other) other->incStrong(this);
        if (m_ptr) m_ptr->decStrong(this);
        m_ptr = other;
        return *this;
    }
    sp& operator=(const sp<T>& other) { return *this = other.m_ptr; }
    template <typename U>
    sp& operator=(const sp<U>& other) {
        return *this = static_cast<T*>(other.get());
    }
    template <typename U>
    sp& operator=(U* other) {
        return *this = static_cast<T*>(other);
    }

    void clear() {
        if (m_ptr) {
            m_ptr->decStrong(this);
            m_ptr = nullptr;
        }
    }

    T& operator*() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }
    T* get() const { return m_ptr; }

    bool operator==(const T* o) const { return m_ptr == o; }
    bool operator!=(const T* o) const { return m_ptr != o; }
    template <typename U>
    bool operator==(const sp<U>& o) const {
        return m_ptr == o.get();
    }
    template <typename U>
    bool operator!=(const sp<U>& o) const {
        return m_ptr != o.get();
    }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr;
};

}  // namespace android
