// The service's HTTP answers as the response readers receive them.
#pragma once

#include <string>
#include <utility>

#include "http/http_client.h"

namespace wisp::test {

inline HttpResponse answered(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

}  // namespace wisp::test
