#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace tavrosel {

// A failure: one ready-to-show Indonesian message. Callers add their step as a prefix
// ("Gagal memuat soal CBT: " + e.message).
struct Error {
    std::string message;
};

// Either a value or an Error. Failures are values; nothing here throws.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    [[nodiscard]] bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok() && "Result::value() on an error");
        return std::get<0>(data_);
    }
    const T& value() const& {
        assert(ok() && "Result::value() on an error");
        return std::get<0>(data_);
    }
    T&& value() && {
        assert(ok() && "Result::value() on an error");
        return std::get<0>(std::move(data_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    [[nodiscard]] const Error& error() const {
        assert(!ok() && "Result::error() on a value");
        return std::get<1>(data_);
    }
    // The message of an error, or an empty text for a value.
    [[nodiscard]] const std::string& message() const {
        static const std::string empty;
        return ok() ? empty : error().message;
    }

private:
    std::variant<T, Error> data_;
};

struct Ok {};

// Success without a value, or an Error.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Ok) {}
    Result(Error error) : error_(std::move(error)), ok_(false) {}

    [[nodiscard]] bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    [[nodiscard]] const Error& error() const {
        assert(!ok_ && "Result::error() on success");
        return error_;
    }
    [[nodiscard]] const std::string& message() const { return error_.message; }

private:
    Error error_;
    bool ok_ = true;
};

using Status = Result<void>;

} // namespace tavrosel
