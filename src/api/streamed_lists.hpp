#pragma once

#include <string_view>

#include "api/records.hpp"
#include "common/json_decode.hpp"

namespace korvel::api {

// The three service lists read one record at a time as their text arrives:
// each record goes to `list.take` as soon as it is read, so a caller keeping
// a small row per record never holds all of a long list's full records, nor
// its text. Errors are those decode() gives for the whole text of the list's
// answer (VPSListResponse and so on), or the source's failure.
Status decodeVPSList(const ChunkSource& body, StreamedList<VPS> list);
Status decodeContainerList(const ChunkSource& body, StreamedList<Container> list);
Status decodeDeploymentList(const ChunkSource& body, StreamedList<Deployment> list);

}  // namespace korvel::api
