#pragma once

#include <string_view>

#include "api/records.hpp"
#include "common/json_decode.hpp"

namespace korvel::api {

// The three service lists read one record at a time: each record goes to
// `list.take` as soon as it is read, so a caller keeping a small row per
// record never holds all of a long list's full records. Errors are those
// decode() gives for the list's answer (VPSListResponse and so on).
Status decodeVPSList(std::string_view body, StreamedList<VPS> list);
Status decodeContainerList(std::string_view body, StreamedList<Container> list);
Status decodeDeploymentList(std::string_view body, StreamedList<Deployment> list);

}  // namespace korvel::api
