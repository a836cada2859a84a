#pragma once

// The innermost living watcher of type T on the calling thread: work deep inside a save reports
// to the window that made it (TKasseZuOeffnen, TZahlungAbgewiesen). Watchers nest; each ends
// with its scope and the outer one is current again.
template<class T> class TThreadWatch
{
public:
    TThreadWatch(const TThreadWatch &) = delete;
    TThreadWatch &operator=(const TThreadWatch &) = delete;

    // Null while none lives on the thread.
    static T *Current() { return s_current; }

protected:
    TThreadWatch() : m_outer(s_current) { s_current = static_cast<T *>(this); }
    ~TThreadWatch() { s_current = m_outer; }
    // The watcher that was current when this one began; null for the outermost.
    T *Outer() const { return m_outer; }

private:
    T *m_outer;
    static inline thread_local T *s_current = nullptr;
};
