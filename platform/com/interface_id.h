#pragma once

// The interface identifier that belongs to an interface type, so templates
// (smart pointers, QueryInterface helpers) find it from the type alone:
//
//     J82_INTERFACE_ID(IFoo, IID_IFoo)     // once, after IFoo's declaration
//     InterfaceIdOf<IFoo>()                 // IID_IFoo
//     p->QueryInterface(IID_PPV_ARGS(&foo)) // foo is an IFoo*
#include <type_traits>

#include "platform/com/guid.h"

template <class Interface>
struct InterfaceIdTraits;  // specialised by J82_INTERFACE_ID

template <class Interface>
inline const IID& InterfaceIdOf()
{
    return InterfaceIdTraits<std::remove_cv_t<Interface>>::Id();
}

#define J82_INTERFACE_ID(Interface, iid)         \
    template <>                                  \
    struct InterfaceIdTraits<Interface> {        \
        static const IID& Id() { return (iid); } \
    }

template <class Interface>
inline void** IID_PPV_ARGS_Helper(Interface** pp)
{
    return reinterpret_cast<void**>(pp);
}

#define IID_PPV_ARGS(pp) \
    InterfaceIdOf<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>(), IID_PPV_ARGS_Helper(pp)
