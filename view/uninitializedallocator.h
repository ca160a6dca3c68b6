#pragma once

#include <memory>
#include <new>
#include <utility>

// An allocator whose vectors leave new elements of plain types
// uninitialised on resize(n), where std::allocator zeroes them: for large
// arrays that are filled right after, by several threads, so that no
// thread first writes every page once on its own.
template <typename T>
class UninitializedAllocator : public std::allocator<T>
{
public:
    template <typename U>
    struct rebind
    {
        using other = UninitializedAllocator<U>;
    };

    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>& other) noexcept
        : std::allocator<T>(other)
    {}

    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
