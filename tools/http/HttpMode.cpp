/*
 * Declares the web service's command-line options in one group. Run then checks the listen
 * address, fills the server Options, and creates the shared Metrics and the access log. Only after
 * that does it open the library through the caller's callback, so the store can be counted into
 * those metrics. The exit status is 2 for a bad address, 1 when the log or the library cannot be
 * opened, and otherwise whatever Serve returns.
 */
#include "http/HttpMode.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "chathost/HostPort.h"
#include "http/HttpMetrics.h"

namespace zr2chat::http {

void HttpMode::AddOptions(CLI::App& app) {
  auto* group = app.add_option_group("Web service", "the dice API and a page to roll in; runs until SIGINT or SIGTERM");
  group->add_option("--http", address, "listen there (host 127.0.0.1 unless given; IPv6 as [ADDRESS]:PORT)")
      ->type_name("[HOST:]PORT");
  group->add_option("--http-cors", cors, "only pages of ORIGIN may call the API (default: any, *; none: no page)")
      ->type_name("ORIGIN");
  group->add_option("--http-access-log", options.accessLog, "a line per answer in FILE (-: standard output)")
      ->type_name("FILE|-");
  group->add_option("--http-admin-name", options.adminName, "who runs the service, for GET /v2/admin")->type_name("NAME");
  group->add_option("--http-admin-url", options.adminUrl, "a page of the service's terms, for GET /v2/admin")
      ->type_name("URL");
  group->add_option("--http-admin-email", options.adminEmail, "where to write to, for GET /v2/admin")
      ->type_name("ADDRESS");
  // Each limit has a range check, and its empty description keeps the range text out of the help.
  group->add_option("--http-max-connections", options.maxConnections, "connections open at once; more wait to be accepted")
      ->capture_default_str()
      ->type_name("N")
      ->check(CLI::Range(size_t{1}, size_t{1'000'000}).description(""));
  group->add_option("--http-max-header", options.maxHeaderBytes, "bytes of header fields in a request (else 431)")
      ->capture_default_str()
      ->type_name("BYTES")
      ->check(CLI::Range(size_t{256}, size_t{1} << 24).description(""));
  group->add_option("--http-max-fields", options.maxHeaderFields, "header fields in a request (else 431)")
      ->capture_default_str()
      ->type_name("N")
      ->check(CLI::Range(size_t{1}, size_t{100'000}).description(""));
  group->add_option("--http-max-url", options.maxUrlBytes, "bytes of a request's URL (else 414)")
      ->capture_default_str()
      ->type_name("BYTES")
      ->check(CLI::Range(size_t{16}, size_t{1} << 24).description(""));
  // A body limit of zero is allowed, unlike the other limits; the upper bound is 64 MiB.
  group->add_option("--http-max-body", options.maxBodyBytes, "bytes of a request's body (else 413)")
      ->capture_default_str()
      ->type_name("BYTES")
      ->check(CLI::Range(size_t{0}, size_t{1} << 26).description(""));
  // The total held in flight is bounded from 1 MiB to 1 TiB.
  group->add_option("--http-max-in-flight", options.maxInFlightBytes,
                    "bytes of requests all connections hold at once (else 503)")
      ->capture_default_str()
      ->type_name("BYTES")
      ->check(CLI::Range(size_t{1} << 20, size_t{1} << 40).description(""));
  // Both timeouts range from ten milliseconds to one day.
  group->add_option("--http-request-timeout", options.requestSeconds,
                    "a request must arrive whole within this from its first byte (else 408)")
      ->capture_default_str()
      ->type_name("SECONDS")
      ->check(CLI::Range(0.01, 86400.0).description(""));
  group->add_option("--http-keep-alive", options.keepAliveSeconds, "an idle connection is closed after this")
      ->capture_default_str()
      ->type_name("SECONDS")
      ->check(CLI::Range(0.01, 86400.0).description(""));
}

int HttpMode::Run(const std::function<std::unique_ptr<InProcessLibrary>(const std::shared_ptr<Metrics>&)>& open) {
  const std::optional<HostPort> listen = ReadHostPort(address, true);
  // A host with no port is refused just as an unreadable address is, with the usage status 2.
  if (!listen || listen->port.empty()) {
    std::cerr << "zr2chat: --http wants [HOST:]PORT, not " << address << "\n";
    return 2;
  }
  // An address given without a host keeps the default host in Options.
  if (!listen->host.empty()) options.host = listen->host;
  options.port = std::stoi(listen->port);
  // An empty cors means the option was not given, so the default stays. The word none becomes an
  // empty origin, which the help text describes as no page.
  if (!cors.empty()) options.cors = cors == "none" ? "" : cors;
  options.metrics = std::make_shared<Metrics>();
  // The access log is opened before the library, so a bad log path fails without the store ever
  // being opened.
  if (!options.accessLog.empty() && !options.metrics->OpenAccessLog(options.accessLog)) {
    std::cerr << "zr2chat: cannot open the access log " << options.accessLog << "\n";
    return 1;
  }
  // The service runs the library's entries in this process.
  const std::unique_ptr<InProcessLibrary> library = open(options.metrics);
  // A null library ends the run with status 1 before anything listens.
  if (!library) return 1;
  return Serve(options, *library);
}

}  // namespace zr2chat::http
