/*
 * Implements both connection enumerators with one template, parameterised by interface, item type
 * and IID. Make copies the caller's vector into a new Enumerator, which takes a reference on every
 * item's IUnknown and a module lock, and hands it out with one reference. Next, Skip and Reset
 * move a position over that fixed copy, so later changes to the source are not seen, and Clone
 * copies items and position into an independent enumerator. The last Release deletes it, releasing
 * the items and the lock.
 */
#include "Enumerators.h"

#include <new>

#include "ApiModule.h"

namespace {

// Shared behaviour of both enumerators: Item is an interface pointer or a CONNECTDATA.
template <class Interface, class Item, const IID& Iid>
class Enumerator final : public Interface {
public:
    explicit Enumerator(std::vector<Item> items, size_t position = 0)
        : m_items(std::move(items)), m_position(position) {
        for (Item& item : m_items) Unknown(item)->AddRef();
        ApiModule::Lock();
    }
    ~Enumerator() {
        for (Item& item : m_items) Unknown(item)->Release();
        ApiModule::Unlock();
    }
    Enumerator(const Enumerator&) = delete;
    Enumerator& operator=(const Enumerator&) = delete;

    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Iid)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

    STDMETHOD(Next)(ULONG count, Item* out, ULONG* fetched) override {
        // out must hold count items; fetched may be null only when a single item is asked for.
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        while (n < count && m_position < m_items.size()) {
            out[n] = m_items[m_position++];
            // Each item handed out carries its own reference, which the caller releases.
            Unknown(out[n])->AddRef();
            ++n;
        }
        if (fetched) *fetched = n;
        // Example: three items at position 2 with count 2 copy one item, set *fetched to 1 and
        // return S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG count) override {
        const size_t left = m_items.size() - m_position;
        // Skip stops at the end: with five items at position 3, Skip(4) moves to 5 and returns
        // S_FALSE.
        m_position += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHOD(Reset)() override {
        m_position = 0;
        return S_OK;
    }
    STDMETHOD(Clone)(Interface** ppEnum) override {
        if (!ppEnum) return E_POINTER;
        // The constructor adds references on the copied items, so the clone holds its own, apart
        // from this enumerator's.
        auto* copy = new (std::nothrow) Enumerator(m_items, m_position);
        *ppEnum = copy;
        if (!copy) return E_OUTOFMEMORY;
        copy->AddRef();
        return S_OK;
    }

private:
    static IUnknown* Unknown(const CONNECTDATA& c) { return c.pUnk; }
    static IUnknown* Unknown(IConnectionPoint* p) { return p; }

    std::vector<Item> m_items;
    size_t m_position;
    // Starts at zero; Make and Clone add the first reference.
    ULONG m_refs = 0;
};

template <class Interface, class Item, const IID& Iid>
HRESULT Make(const std::vector<Item>& items, Interface** ppEnum) {
    if (!ppEnum) return E_POINTER;
    auto* e = new (std::nothrow) Enumerator<Interface, Item, Iid>(items);
    *ppEnum = e;
    if (!e) return E_OUTOFMEMORY;
    e->AddRef();
    return S_OK;
}

}  // namespace

HRESULT CreateConnectionsEnumerator(const std::vector<CONNECTDATA>& connections,
                                    IEnumConnections** ppEnum) {
    return Make<IEnumConnections, CONNECTDATA, IID_IEnumConnections>(connections, ppEnum);
}

HRESULT CreateConnectionPointsEnumerator(const std::vector<IConnectionPoint*>& points,
                                         IEnumConnectionPoints** ppEnum) {
    return Make<IEnumConnectionPoints, IConnectionPoint*, IID_IEnumConnectionPoints>(points,
                                                                                     ppEnum);
}
