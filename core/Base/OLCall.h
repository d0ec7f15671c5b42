#pragma once
// ol::call(ptr, &T::op, args...): sends op to ptr when ptr is not null; for a null pointer (an empty registry
// slot) it does nothing and returns a value-initialised result (none, 0, false, an empty list).
//
//   ol::call(OLFactory::GetInstance()->bottleManager(), &OLBottleManagerDelegate::AsyncListBottle, callback, &error);
#include <functional>
#include <type_traits>
#include <utility>

namespace ol {

template <class P, class Op, class... Args>
auto call(P* ptr, Op op, Args&&... args)
{
    using R = std::remove_cvref_t<std::invoke_result_t<Op, P*, Args...>>;
    if constexpr (std::is_void_v<R>) {
        if (ptr)
            std::invoke(op, ptr, std::forward<Args>(args)...);
    } else {
        if (!ptr)
            return R{};
        return R(std::invoke(op, ptr, std::forward<Args>(args)...));
    }
}

} // namespace ol
