// A local web server for the tests of the HTTP client and its users (web_server.py): the files
// of a folder over http, or over https with a certificate of a test authority made by openssl.
// It lists the paths it was asked for, so a test can tell what reached it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/testkit/TempDir.h"

namespace testweb {

// The test authorities and the server certificate, made once per test program:
// "ca.pem" (trusted by the tests), "altra-ca.pem" (an authority that signed nothing),
// "server.pem" / "server.key" for localhost and 127.0.0.1, signed by "ca.pem".
const std::string& Certificates();

class ServerWeb {
public:
    // Serves `root` (its files, and the fixed routes of web_server.py).
    ServerWeb(const std::string& root, bool https);
    ~ServerWeb();
    ServerWeb(const ServerWeb&) = delete;
    ServerWeb& operator=(const ServerWeb&) = delete;

    int Port() const { return port_; }
    // "http(s)://127.0.0.1:port" + path (which starts with "/").
    std::string Url(const std::string& path = "/") const;
    // The paths requested so far, in order.
    std::vector<std::string> Requests() const;

private:
    TempDir dir_;
    pid_t pid_ = 0;
    int port_ = 0;
    bool https_;
};

}  // namespace testweb
