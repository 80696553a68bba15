#pragma once
// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace lb {

namespace asio = boost::asio;

// A waiting coroutine's resumption, callable once from any thread: the coroutine goes on on
// its own executor with the value, or throws the exception.
template <class T>
using Resume = std::function<void(std::exception_ptr, T)>;

// Suspends the calling coroutine and hands `start` its Resume<T>; answers what it is resumed
// with. A Resume dropped without a call ends the waiting coroutine (at shutdown).
// These helpers are plain functions, not coroutines: g++ 12 miscompiles lambdas that capture a
// coroutine's parameters, so closures are made outside coroutine bodies.
template <class T, class Start>
asio::awaitable<T> Suspend(Start start) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, T)>(
        [start = std::move(start)](auto handler) mutable {
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            start(Resume<T>([shared](std::exception_ptr error, T value) {
                auto executor = asio::get_associated_executor(*shared);
                asio::post(executor, [shared, error, value = std::move(value)]() mutable {
                    std::move (*shared)(error, std::move(value));
                });
            }));
        },
        asio::use_awaitable);
}

// Runs `work` on the pool (a store's blocking call) while the coroutine's event loop goes on
// with other connections.
template <class Work>
auto RunOn(asio::thread_pool& pool, Work work) -> asio::awaitable<std::invoke_result_t<Work&>> {
    using T = std::invoke_result_t<Work&>;
    return Suspend<T>([&pool, work = std::move(work)](Resume<T> resume) mutable {
        asio::post(pool, [work = std::move(work), resume]() mutable {
            try {
                resume(nullptr, work());
            } catch (...) {
                resume(std::current_exception(), T{});
            }
        });
    });
}

}  // namespace lb
