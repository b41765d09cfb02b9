#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace tavrosel {

// Why an exchange with a server failed, for the callers that act on the cause; the message is what
// the user reads either way. Everything that is no network failure is Other.
enum class ErrorKind {
    Other,
    Connect,      // no connection: the name did not resolve, the port refused, no route
    Timeout,      // a time limit ran out, while connecting or before the last byte
    Tls,          // the TLS handshake or the server's certificate failed
    Read,         // the connection broke while the answer was being sent or received
    BodyTooLarge, // the answer's body went beyond the request's limit
    HttpStatus,   // the server answered, with a status that refuses
    Parse,        // the answer arrived whole but is not what the request reads
};

// A failure: one ready-to-show Indonesian message and its kind. Callers add their step as a
// prefix ("Gagal memuat soal CBT: " + e.message) and keep the kind.
struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::Other;
};

// Either a value or an Error. Failures are values; nothing here throws.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    [[nodiscard]] bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    [[nodiscard]] T& value() & {
        assert(ok() && "Result::value() on an error");
        return std::get<0>(data_);
    }
    [[nodiscard]] const T& value() const& {
        assert(ok() && "Result::value() on an error");
        return std::get<0>(data_);
    }
    [[nodiscard]] T&& value() && {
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
        static const std::string EMPTY;
        return ok() ? EMPTY : error().message;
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
