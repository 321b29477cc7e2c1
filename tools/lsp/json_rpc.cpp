/*
 * Sorts a parsed JSON value into a request, notification or response, or into a refusal holding a
 * finished error reply, and builds the messages the server sends. Classify checks the envelope
 * before the method and params, so that a refusal after the id check can carry the id it read. The
 * builders keep no state and check nothing they are given.
 */
#include "tools/lsp/json_rpc.h"

#include <utility>

namespace mivota::lsp {
namespace {

// An id as the protocol allows it: an integer or a string (null is kept for a reply only).
std::optional<OrderedJson> IdOf(const Json& id) {
  // The signed test is true for unsigned values too, so the unsigned one picks the getter: an id
  // of 2^63 or more would not fit the signed type.
  if (id.is_number_integer() || id.is_number_unsigned()) {
    return id.is_number_unsigned() ? OrderedJson(id.get<Json::number_unsigned_t>())
                                   : OrderedJson(id.get<Json::number_integer_t>());
  }
  if (id.is_string()) return OrderedJson(id.get<std::string>());
  return std::nullopt;
}

Refusal Invalid(const OrderedJson& id, std::string_view text) {
  return {ErrorReply(id, kInvalidRequest, text)};
}

}  // namespace

std::variant<Incoming, Refusal> Classify(Json message) {
  if (message.is_array()) return Invalid(nullptr, "a batch of messages is not supported");
  if (!message.is_object()) return Invalid(nullptr, "a message is a JSON object");
  const auto id_member = message.find("id");
  std::optional<OrderedJson> id;
  if (id_member != message.end()) {
    id = IdOf(*id_member);
    // A null id passes here because a response may carry one; with a method it is refused further
    // down.
    if (!id && !id_member->is_null()) return Invalid(nullptr, "an id is an integer or a string");
  }
  const OrderedJson reply_id = id.value_or(nullptr);
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0") {
    return Invalid(reply_id, "a message has \"jsonrpc\": \"2.0\"");
  }
  Incoming incoming;
  const auto method = message.find("method");
  if (method == message.end()) {
    // A response to a request of the server's.
    if (id_member == message.end() || (!message.contains("result") && !message.contains("error"))) {
      return Invalid(reply_id,
                     "a message has a method, or is a response with a result or an error");
    }
    incoming.kind = Incoming::Kind::kResponse;
    // Only the id is kept: the result or error is not handed on.
    incoming.id = reply_id;
    return incoming;
  }
  if (!method->is_string()) return Invalid(reply_id, "a method is a string");
  if (id_member != message.end() && !id) return Invalid(nullptr, "an id is an integer or a string");
  incoming.kind = id ? Incoming::Kind::kRequest : Incoming::Kind::kNotification;
  incoming.method = method->get<std::string>();
  incoming.id = reply_id;
  const auto params = message.find("params");
  // Absent params stay null in the Incoming, but an explicit "params": null is refused.
  if (params != message.end()) {
    if (!params->is_object() && !params->is_array()) {
      return Invalid(reply_id, "params are an object or an array");
    }
    incoming.params = std::move(*params);
  }
  return incoming;
}

// Each inner pair begins with a string, so the braces build an object, not an array.
OrderedJson Reply(const OrderedJson& id, OrderedJson result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

OrderedJson ErrorReply(const OrderedJson& id, int code, std::string_view message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

OrderedJson Notification(std::string_view method, OrderedJson params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

OrderedJson Request(const OrderedJson& id, std::string_view method, OrderedJson params) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

}  // namespace mivota::lsp
