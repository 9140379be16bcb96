#pragma once

#include <exception>
#include <optional>

namespace mirel::support {

// True when `failure` holds an OperationCancelled.
bool isOperationCancelled(const std::exception_ptr& failure);

namespace detail {

template <typename Failure>
bool isCancelledFailure(const Failure& failure) {
    if constexpr (requires { failure.code == Failure::Code::cancelled; })
        return failure.code == Failure::Code::cancelled;
    else
        return false;
}

}  // namespace detail

// The failure of the caller's kind that `failure` holds, cancelled or not.
template <typename Failure>
std::optional<Failure> failureOfKind(const std::exception_ptr& failure) {
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const Failure& own) {
        return own;
    } catch (...) {
        return std::nullopt;
    }
}

// A cancellation: an OperationCancelled, or a `Failure` whose code is `cancelled`.
template <typename Failure>
bool isCancellation(const std::exception_ptr& failure) {
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const Failure& own) {
        return detail::isCancelledFailure(own);
    } catch (...) {
        return isOperationCancelled(failure);
    }
}

// What a failed operation shows: nothing for no failure or a cancellation, a failure of the
// caller's kind as it is, `fallback` for anything else.
template <typename Failure>
std::optional<Failure> presentedFailure(const std::exception_ptr& failure,
                                        const Failure& fallback) {
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const Failure& own) {
        if (detail::isCancelledFailure(own))
            return std::nullopt;
        return own;
    } catch (...) {
        if (isOperationCancelled(failure))
            return std::nullopt;
        return fallback;
    }
}

// As above, with one more accepted kind: a `Mapped` failure shows as `map` turns it into the
// caller's kind.
template <typename Failure, typename Mapped, typename Map>
std::optional<Failure> presentedFailure(const std::exception_ptr& failure, const Failure& fallback,
                                        Map&& map) {
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const Failure&) {
        // The caller's own kind, handled below.
    } catch (const Mapped& mapped) {
        return map(mapped);
    } catch (...) {
    }
    return presentedFailure<Failure>(failure, fallback);
}

}  // namespace mirel::support
