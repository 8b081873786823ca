#pragma once

/** How long a conversion may take before the converter is stopped. */
constexpr int defaultConversionTimeLimitMs = 300000;
