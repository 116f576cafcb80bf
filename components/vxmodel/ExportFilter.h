#pragma once

#include "components/vxmodel/CScanParms.h"

// The filter record an export gives one scan: the caller's record with its keep-HD-resolution bit
// (bit 15 of `decimation`) cleared, and, unless that bit was set, decimation 2 in place of 1 for a
// scan that was processed at full HD resolution (HD flag set, low-resolution scales 1 and 1), so that
// an exported HD scan is not kept at a resolution the caller did not ask for. The raise concerns
// that scan alone.
VXFilterParms ExportFilterRecord(const VXFilterParms& exportRecord, const VXFilterParms& scanRecord);

// Bit 15 of `decimation`: keep HD scans at their resolution.
inline constexpr unsigned kExportKeepHDBit = 0x8000;
