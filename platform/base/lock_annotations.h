#pragma once

// Attributes for clang's thread-safety analysis (-Wthread-safety). They say
// which lock guards a field, which lock a function needs held or must not
// hold, and which functions take and release a lock. Other compilers see
// nothing; a clang build with -Wthread-safety checks them.
#if defined(__clang__)
#define J82_LOCK_ATTRIBUTE(x) __attribute__((x))
#else
#define J82_LOCK_ATTRIBUTE(x)
#endif

// On a class: its objects are locks ("mutex") the analysis tracks.
#define J82_CAPABILITY(name) J82_LOCK_ATTRIBUTE(capability(name))
// On a class: an object that holds a lock from its construction to its end.
#define J82_SCOPED_CAPABILITY J82_LOCK_ATTRIBUTE(scoped_lockable)
// On a field: read and written only with the lock held.
#define J82_GUARDED_BY(lock) J82_LOCK_ATTRIBUTE(guarded_by(lock))
// On a pointer field: what it points to is read and written only with the lock held.
#define J82_PT_GUARDED_BY(lock) J82_LOCK_ATTRIBUTE(pt_guarded_by(lock))
// On a lock: the order in which locks are taken.
#define J82_ACQUIRED_BEFORE(...) J82_LOCK_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define J82_ACQUIRED_AFTER(...) J82_LOCK_ATTRIBUTE(acquired_after(__VA_ARGS__))
// On a function: the caller holds the lock (exclusively / shared).
#define J82_REQUIRES(...) J82_LOCK_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define J82_REQUIRES_SHARED(...) J82_LOCK_ATTRIBUTE(requires_shared_capability(__VA_ARGS__))
// On a function: it takes the lock and returns with it held.
#define J82_ACQUIRE(...) J82_LOCK_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define J82_ACQUIRE_SHARED(...) J82_LOCK_ATTRIBUTE(acquire_shared_capability(__VA_ARGS__))
// On a function: it releases a lock the caller held.
#define J82_RELEASE(...) J82_LOCK_ATTRIBUTE(release_capability(__VA_ARGS__))
#define J82_RELEASE_SHARED(...) J82_LOCK_ATTRIBUTE(release_shared_capability(__VA_ARGS__))
#define J82_RELEASE_GENERIC(...) J82_LOCK_ATTRIBUTE(release_generic_capability(__VA_ARGS__))
// On a function: it takes the lock when it returns the given value.
#define J82_TRY_ACQUIRE(...) J82_LOCK_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
// On a function: the caller must not hold the lock (the function takes it).
#define J82_EXCLUDES(...) J82_LOCK_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// On a function: it checks at run time that the lock is held.
#define J82_ASSERT_CAPABILITY(lock) J82_LOCK_ATTRIBUTE(assert_capability(lock))
// On a function: it returns a reference to the lock named.
#define J82_RETURN_CAPABILITY(lock) J82_LOCK_ATTRIBUTE(lock_returned(lock))
// On a function whose locking the analysis cannot follow; say why beside it.
#define J82_NO_LOCK_ANALYSIS J82_LOCK_ATTRIBUTE(no_thread_safety_analysis)
