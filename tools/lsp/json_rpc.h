// JSON-RPC 2.0 as the language server speaks it: what a message is (a request, a notification, a
// response to a request of the server's), its standard errors, and the replies and notifications
// the server writes. A batch (an array of messages) is not part of the protocol and is refused
// as an invalid request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tools/lsp/framing.h"

namespace mivota::lsp {

// The standard error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kServerNotInitialized = -32002;
inline constexpr int kRequestFailed = -32803;

// A message from the client, told apart.
struct Incoming {
  enum class Kind { kRequest, kNotification, kResponse };
  Kind kind = Kind::kNotification;
  std::string method;  // of a request or a notification
  OrderedJson id;      // of a request or a response: an integer or a string
  Json params;         // an object, an array, or null when the message has none
};

// What is wrong with a message that is no Incoming: the error response that answers it.
struct Refusal {
  OrderedJson reply;
};

// Tells `message` apart, taking its params; an object that is no request, notification or
// response, and anything that is no object, gives the invalid request error (with the request's
// id where it has a valid one, else null).
std::variant<Incoming, Refusal> Classify(Json message);

// The response to the request `id` with `result`, and with an error.
OrderedJson Reply(const OrderedJson& id, OrderedJson result);
OrderedJson ErrorReply(const OrderedJson& id, int code, std::string_view message);
// A notification of the server's, and a request of its own.
OrderedJson Notification(std::string_view method, OrderedJson params);
OrderedJson Request(const OrderedJson& id, std::string_view method, OrderedJson params);

}  // namespace mivota::lsp
