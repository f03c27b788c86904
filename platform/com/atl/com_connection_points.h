/*
 * Leads a client from an object to the connection point of one outgoing interface and keeps the
 * sinks advised there. FindConnectionPoint and EnumConnectionPoints walk the class's static map,
 * whose entries cast the object to the locator of an IID and get the point embedded in it. That
 * lookup also stores the container pointer which the point's AddRef and Release go through, so a
 * point has to be located before it is used. Advise and Unadvise then change a sink array that
 * sits beside the point and is shared with the firing code. Enumerators work on their own list of
 * items, so later changes to the array do not show in them.
 */
#pragma once

// Connection points of an object's outgoing interfaces.
//
//     class CThing : public CComObjectRootEx<CComSingleThreadModel>,
//                    public IConnectionPointContainerImpl<CThing>,
//                    public IConnectionPointImpl<CThing, &DIID_ThingEvents>, public IThing {
//     public:
//         BEGIN_COM_MAP(CThing)
//             COM_INTERFACE_ENTRY(IThing)
//             COM_INTERFACE_ENTRY(IConnectionPointContainer)
//         END_COM_MAP()
//         BEGIN_CONNECTION_POINT_MAP(CThing)
//             CONNECTION_POINT_ENTRY(DIID_ThingEvents)
//         END_CONNECTION_POINT_MAP()
//     };
//
// Each IConnectionPointImpl holds one connection point: an IConnectionPoint
// of its own identity (QueryInterface answers IConnectionPoint and IUnknown
// only) whose references count on the object. Advise takes the sink's
// interface of the point's IID and hands out cookies from 1; the sinks are
// released by Unadvise or with the object. An event proxy fires to the
// sinks in m_vec.
#include <atomic>
#include <new>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/com/atl/com_ptr.h"
#include "platform/com/connection_points.h"
#include "platform/com/guid.h"
#include "platform/com/interface_id.h"

// The advised sinks; an empty slot is null. Cookie = index + 1.
class CComDynamicUnkArray {
public:
    // Counts slots, empty ones included, so a loop that fires must skip the nulls GetAt returns.
    int GetSize() const { return static_cast<int>(m_sinks.size()); }
    IUnknown* GetAt(int index) const
    {
        return index >= 0 && index < GetSize() ? m_sinks[static_cast<size_t>(index)] : nullptr;
    }
    DWORD Add(IUnknown* sink)
    {
        // The lowest empty slot is filled first, so a cookie can be reused after Unadvise: with
        // slots A, null, C the new sink gets cookie 2, and with no gap among three it gets 4.
        for (size_t i = 0; i < m_sinks.size(); ++i) {
            if (m_sinks[i] == nullptr) {
                m_sinks[i] = sink;
                return static_cast<DWORD>(i + 1);
            }
        }
        m_sinks.push_back(sink);
        return static_cast<DWORD>(m_sinks.size());
    }
    // The sink of the cookie, taken out of its slot; null when none.
    IUnknown* Remove(DWORD cookie)
    {
        if (cookie == 0 || cookie > m_sinks.size()) return nullptr;
        IUnknown* sink = m_sinks[cookie - 1];
        // The slot is emptied rather than erased, so the cookies of later sinks still match their
        // positions. The sink's reference passes to the caller, who must release it.
        m_sinks[cookie - 1] = nullptr;
        return sink;
    }

private:
    // Raw pointers: this class neither adds nor releases references, so the code calling Add and
    // Remove keeps the counts right.
    std::vector<IUnknown*> m_sinks;
};

namespace atl_detail {

// A COM object counted on its own, for enumerators.
template <class Interface>
class SelfCounted : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, InterfaceIdOf<Interface>())) return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_count.fetch_add(1) + 1); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = m_count.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    virtual ~SelfCounted() = default;

private:
    // Starts at 1, the creator's reference, so a new enumerator is handed out without a further
    // AddRef.
    std::atomic<LONG> m_count{1};
};

// Enumerates copies of items taken when it was made: Item is CONNECTDATA
// or IConnectionPoint*, each holding a reference.
template <class Enumerator, class Item>
class ItemEnumerator : public SelfCounted<Enumerator> {
public:
    explicit ItemEnumerator(std::vector<Item> items, size_t position = 0)
        : m_items(std::move(items)), m_position(position)
    {
        for (Item& item : m_items) Unknown(item)->AddRef();
    }
    ~ItemEnumerator() override
    {
        for (Item& item : m_items) Unknown(item)->Release();
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override
    {
        // A null fetched is accepted for a single item, because S_OK or S_FALSE already tells
        // whether it came.
        if (items == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
        ULONG n = 0;
        platform::MutexLock lock(m_lock);
        // With 3 items and the position at 2, Next(2) copies one item, reports 1 fetched and
        // returns S_FALSE. The caller owns the reference added to each copied item.
        for (; n < count && m_position < m_items.size(); ++n, ++m_position) {
            items[n] = m_items[m_position];
            Unknown(items[n])->AddRef();
        }
        if (fetched != nullptr) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        platform::MutexLock lock(m_lock);
        const size_t left = m_items.size() - m_position;
        // Clamping keeps the position from passing the size, which would make the subtraction
        // above wrap. With 3 items and the position at 2, Skip(5) finds 1 left, moves to 3 and
        // returns S_FALSE.
        m_position += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        platform::MutexLock lock(m_lock);
        m_position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Enumerator** copy) override
    {
        if (copy == nullptr) return E_POINTER;
        // The clone starts at the current position, so the lock is held while that is read.
        // Afterwards it moves on its own and holds its own references to the items.
        platform::MutexLock lock(m_lock);
        *copy = new (std::nothrow) ItemEnumerator(m_items, m_position);
        return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    static IUnknown* Unknown(const CONNECTDATA& item) { return item.pUnk; }
    static IUnknown* Unknown(IConnectionPoint* item) { return item; }

    // Guards the position; the items never change after construction.
    platform::Mutex m_lock;
    std::vector<Item> m_items;
    size_t m_position J82_GUARDED_BY(m_lock);
};

// The connection point that IConnectionPointImpl holds.
class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(const IID& iid, CComDynamicUnkArray& sinks) : m_iid(iid), m_sinks(sinks) {}
    ~ConnectionPoint()
    {
        for (int i = 0; i < m_sinks.GetSize(); ++i) {
            if (IUnknown* sink = m_sinks.Remove(static_cast<DWORD>(i + 1))) sink->Release();
        }
    }

    // The object's container; set before the point is handed out.
    void SetContainer(IConnectionPointContainer* container) { m_container = container; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IConnectionPoint)) return E_NOINTERFACE;
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    // The point has no count of its own: it is a member of the object, so a reference to it keeps
    // the whole object alive.
    ULONG STDMETHODCALLTYPE AddRef() override { return m_container->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_container->Release(); }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override
    {
        if (iid == nullptr) return E_POINTER;
        *iid = m_iid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override
    {
        if (container == nullptr) return E_POINTER;
        *container = m_container;
        m_container->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (cookie != nullptr) *cookie = 0;
        if (sink == nullptr || cookie == nullptr) return E_POINTER;
        IUnknown* held = nullptr;
        // The sink is asked for its interface before the lock is taken, so its code does not run
        // under m_lock. The reference this returns stays with the slot until Unadvise or the
        // destructor releases it.
        if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(&held))) || held == nullptr) {
            return CONNECT_E_CANNOTCONNECT;
        }
        platform::MutexLock lock(m_lock);
        *cookie = m_sinks.Add(held);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
    {
        IUnknown* sink = nullptr;
        {
            platform::MutexLock lock(m_lock);
            sink = m_sinks.Remove(cookie);
        }
        if (sink == nullptr) return CONNECT_E_NOCONNECTION;
        // Released after the lock is dropped, since a last Release may run the sink's destructor,
        // which could call back into this point.
        sink->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override
    {
        if (connections == nullptr) return E_POINTER;
        std::vector<CONNECTDATA> items;
        {
            platform::MutexLock lock(m_lock);
            for (int i = 0; i < m_sinks.GetSize(); ++i) {
                // Empty slots are left out, yet cookies keep the slot numbers: slots A, null, C
                // list cookies 1 and 3.
                if (IUnknown* sink = m_sinks.GetAt(i)) items.push_back(CONNECTDATA{sink, static_cast<DWORD>(i + 1)});
            }
        }
        *connections = new (std::nothrow) ItemEnumerator<IEnumConnections, CONNECTDATA>(std::move(items));
        return *connections != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    const IID& m_iid;
    CComDynamicUnkArray& m_sinks;
    // Not counted: the point lives inside the container's object, and a reference from here would
    // keep that object alive for good.
    IConnectionPointContainer* m_container = nullptr;
    // Guards the sinks (m_sinks); held only to add, remove or list them.
    platform::Mutex m_lock;
};

// What the connection-point map finds a point through.
template <const IID* piid>
class ConnectionPointLocator {
public:
    virtual ~ConnectionPointLocator() = default;
    virtual IConnectionPoint* LocateConnectionPoint() = 0;
};

}  // namespace atl_detail

template <class T, const IID* piid>
class IConnectionPointImpl : public atl_detail::ConnectionPointLocator<piid> {
public:
    // m_vec is declared before m_point and so is destroyed after it, which the point's destructor
    // relies on when it releases the sinks through the array.
    IConnectionPointImpl() : m_point(*piid, m_vec) {}

    IConnectionPoint* LocateConnectionPoint() override
    {
        // Casts down to T, then to its container base. Until this has run, AddRef on the point
        // would go through a null container.
        m_point.SetContainer(static_cast<IConnectionPointContainer*>(static_cast<T*>(this)));
        return &m_point;
    }

protected:
    // The sinks, each holding the interface of piid (cast it to fire).
    CComDynamicUnkArray m_vec;

private:
    atl_detail::ConnectionPoint m_point;
};

struct ConnectionPointMapEntry {
    const IID* iid;  // null ends the map
    IConnectionPoint* (*locate)(void* object);
};

#define BEGIN_CONNECTION_POINT_MAP(Class)                             \
public:                                                               \
    using ConnectionPointMapClass_ = Class;                           \
    static const ConnectionPointMapEntry* ConnectionPointMapEntries() \
    {                                                                 \
        static const ConnectionPointMapEntry entries_[] = {
// The cast from void* must name the very class whose pointer went in, as void* carries no base
// adjustment. Casting to the locator of this iid then picks the right base when a class has
// several connection points.
#define CONNECTION_POINT_ENTRY(iid)                                       \
    {&(iid), [](void* object_) -> IConnectionPoint* {                     \
         return static_cast<atl_detail::ConnectionPointLocator<&(iid)>*>( \
                    static_cast<ConnectionPointMapClass_*>(object_))      \
             ->LocateConnectionPoint();                                   \
     }},
#define END_CONNECTION_POINT_MAP() \
    {                              \
        nullptr, nullptr           \
    }                              \
    }                              \
    ;                              \
    return entries_;               \
    }

template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        if (points == nullptr) return E_POINTER;
        std::vector<IConnectionPoint*> items;
        for (const ConnectionPointMapEntry* e = T::ConnectionPointMapEntries(); e->iid != nullptr; ++e) {
            // locate adds no reference; the enumerator's constructor does, and through the point
            // that reference holds this object.
            items.push_back(e->locate(static_cast<T*>(this)));
        }
        *points = new (std::nothrow) atl_detail::ItemEnumerator<IEnumConnectionPoints, IConnectionPoint*>(items);
        return *points != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override
    {
        if (point == nullptr) return E_POINTER;
        *point = nullptr;
        // The first entry with a matching IID wins. AddRef has to follow locate, because locate
        // sets the container that AddRef is forwarded to.
        for (const ConnectionPointMapEntry* e = T::ConnectionPointMapEntries(); e->iid != nullptr; ++e) {
            if (!IsEqualIID(*e->iid, iid)) continue;
            *point = e->locate(static_cast<T*>(this));
            (*point)->AddRef();
            return S_OK;
        }
        return CONNECT_E_NOCONNECTION;
    }
};
