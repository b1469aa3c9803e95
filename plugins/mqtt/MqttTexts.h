// The MQTT module's words for what libmosquitto, OpenSSL and the system report: Russian for the
// description, the originals kept as a detail line (kit::WithDetail) for the settings dialog.
#pragma once

#include <string>
#include <vector>

namespace mqtt {

// A libmosquitto failure code (MOSQ_ERR_*) with errno as it was right after the call that failed
// (libmosquitto reports system and name lookup failures through it).
std::string LibraryFailure(int rc, int systemError);

// The broker's refusal in its CONNACK (MQTT 3.1.1: 1 to 5), after "брокер отказал: ".
std::string RefusalText(int code);

// What went wrong while setting up TLS with the broker at host: the certificate check's result
// (an X509_V_ERR_* code, 0 when the check did not run or passed) and the OpenSSL lines
// libmosquitto logged. caFile: the CA file the certificate was checked against, empty for the
// system's ones.
std::string TlsFailure(long verifyError, const std::vector<std::string>& log,
                       const std::string& host, const std::string& caFile);

}  // namespace mqtt
