#pragma once

// A native window: a drawing target with a reference count of its own, separate
// from RefBase. sp<ANativeWindow> takes and drops references through that count.

#include <atomic>
#include <cstdint>

enum {
    NATIVE_WINDOW_SET_USAGE = 0,
};

struct ANativeWindow {
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    int32_t getWindowRefCount() const { return mWindowRefs.load(); }

    // perform(window, NATIVE_WINDOW_SET_USAGE, int usage): the usage of the buffers
    // the window hands out. Returns 0, or a negative error.
    int (*perform)(ANativeWindow* window, int operation, ...);

protected:
    ANativeWindow();
    ~ANativeWindow();

    // The window count has just dropped to zero.
    virtual void onLastWindowRef(const void* id) = 0;
    virtual const char* windowTypeName() const { return "ANativeWindow"; }
    // The object this window is part of, as the platform registered it.
    virtual const void* windowObject() const { return this; }

private:
    ANativeWindow(const ANativeWindow&) = delete;
    ANativeWindow& operator=(const ANativeWindow&) = delete;

    mutable std::atomic<int32_t> mWindowRefs;
};
