// zr2chat --http: the web service's options, and its run on the library.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "http/HttpServer.h"

namespace CLI {
class App;
}

namespace zr2chat::http {

struct HttpMode {
  Options options;
  std::string address;  // --http: the service runs when given
  std::string cors;

  void AddOptions(CLI::App& app);
  bool Wanted() const { return !address.empty(); }
  // Checks what was typed (2 when it does not do), then serves the library that open gives, its
  // store counted into the metrics it is given (nothing: it could not be opened); the exit status.
  int Run(const std::function<std::unique_ptr<InProcessLibrary>(const std::shared_ptr<Metrics>&)>& open);
};

}  // namespace zr2chat::http
