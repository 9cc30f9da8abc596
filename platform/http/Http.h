// The HTTP client of the maker's web service and of the download viewer: one blocking GET
// whose answer lands in a file of a folder.
//
// Rules every request keeps, whatever the caller:
// - the scheme is the URL's own: http stays http, https stays https; no other scheme is
//   fetched, and a redirect is followed only to http or https, at most 5 times;
// - over https the server's certificate and name are always checked (the system's roots, or
//   the authority file a test installs); a failed check is an error, never a plain retry;
// - the body goes to the folder under a temporary name and is renamed to the document name
//   only after a 2xx answer, so an error page or a cut transfer never replaces a file;
// - the document name is the URL's last path segment, made safe (no folder part, no "..",
//   no control characters), so the file always stays inside the folder.
// A request may run on any thread; each one has its own connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct THttpOptions {
    // Proxy host and port; an empty host means a direct connection.
    std::string ProxyAddress;
    std::string ProxyPort;
    // The whole request, connection included.
    long TimeoutMs = 10000;
    std::string Agent = "Mozilla/3.0 (compatible)";
    std::string Accept = "*/*";
    // Asks in HTTP/1.0.
    bool Http10 = false;
    // The most a document may hold; a larger one fails with "Documento troppo grande".
    std::size_t MaxBytes = 64u * 1024u * 1024u;
    // When set and true, a running request ends as soon as it can ("Richiesta interrotta").
    const std::atomic<bool>* Interrompi = nullptr;
};

struct THttpResult {
    // A 2xx answer was received and written to File.
    bool Ok = false;
    // The HTTP status of the last answer; 0 when none came.
    int Status = 0;
    // The answer's reason text, or what went wrong when no answer came.
    std::string Reason;
    // The header lines of the last answer, without line ends.
    std::vector<std::string> Headers;
    // The document name and its path in the folder.
    std::string DocumentName;
    std::string File;
};

// GET `url` into `folder` + its document name.
THttpResult HttpGetToFile(const std::string& url, const std::string& folder,
                          const THttpOptions& options = {});

// The document name of a URL: its last path segment, query and fragment left out, made safe;
// "index.htm" when nothing is left.
std::string HttpDocumentName(std::string_view url);
// A name for a file of one folder: the text after the last "/" or "\", without control
// characters; `fallback` when that is empty, "." or "..".
std::string SafeLocalName(std::string_view name, std::string_view fallback);
// The URL with every blank, control character and byte above 127 percent-encoded.
std::string EscapeUrlBytes(std::string_view url);
// True for an http:// or https:// URL (scheme without regard to case).
bool IsHttpUrl(std::string_view url);

// The certificate authority file that replaces the system's roots (tests); empty: the system's.
void SetHttpAuthorityFile(const std::string& path);
