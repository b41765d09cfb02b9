#pragma once

// The lab agent's own HTTP client, apart from the ApiClient: short time limits, no cookies and
// never a proxy (the agent listens on the loopback interface).

#include <asio/io_context.hpp>

#include "api/http_client.h"
#include "support/lab_agent.h"

namespace tavrosel::support {

// The settings of the agent's client for `limits`.
[[nodiscard]] api::HttpClientSettings agent_client_settings(const AgentClientLimits& limits);

// Builds a fresh client on `context` for every status request; `context` must outlive the
// factory and every exchange it makes.
[[nodiscard]] AgentClientFactory agent_client_factory(asio::io_context& context);

} // namespace tavrosel::support
