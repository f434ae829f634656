#pragma once

#include <functional>
#include <optional>
#include <string>

namespace penvale::images {

// Reads one environment variable; nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// What image downloads use to reach the network.
struct ProxySettings {
  std::optional<std::string> proxy;     // nothing: every host is reached directly
  std::optional<std::string> no_proxy;  // comma-separated hosts reached directly
};

// The first usable of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY, http_proxy
// serves every download; NO_PROXY (else no_proxy) lists the hosts that bypass it.
ProxySettings select_proxy(const EnvironmentLookup& lookup);

// The same, from the process environment.
ProxySettings proxy_from_environment();

// A proxy address libcurl can use: scheme http, https, socks4, socks4a, socks5 or socks5h
// (none means http) and a host.
bool is_usable_proxy(const std::string& address);

}  // namespace penvale::images
