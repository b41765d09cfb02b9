/*
 * Supplies the HTTP exchange for the agent's status request: on each call the factory turns the
 * given limits into client settings, creates a client and hands it over wrapped as an exchange.
 */
#include "support/lab_agent_client.h"

#include "updater/http_exchange_client.h"

namespace tavrosel::support {

api::HttpClientSettings agent_client_settings(const AgentClientLimits& limits) {
    api::HttpClientSettings settings;
    settings.connect_timeout = limits.connect_timeout;
    settings.total_timeout = limits.total_timeout;
    settings.cookie_store = false;
    settings.max_body_bytes = api::body_limit::SMALL;
    // A proxy from the environment would receive the request for 127.0.0.1 instead of the agent.
    settings.proxy = api::ProxySettings{};
    return settings;
}

AgentClientFactory agent_client_factory(asio::io_context& context) {
    return [&context](const AgentClientLimits& limits) -> Result<updater::HttpExchange> {
        auto client = api::HttpClient::create(context, agent_client_settings(limits));
        if (!client) {
            // Passed on as the factory's own error, which the status query treats like an agent
            // that did not answer.
            return client.error();
        }
        return updater::http_exchange_of(std::move(client).value());
    };
}

} // namespace tavrosel::support
