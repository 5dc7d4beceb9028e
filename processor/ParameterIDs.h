#pragma once

/** The parameters' ID strings. Saved states and host automation refer to them,
    so they never change; code names a parameter only through these.
*/
namespace ParameterIDs
{
inline constexpr const char* preOn = "pre_on";
inline constexpr const char* compOn = "comp_on";
inline constexpr const char* compAmount = "comp_amount";
inline constexpr const char* compMake = "comp_make";
inline constexpr const char* compRatio = "comp_ratio";
inline constexpr const char* compScHpf = "comp_sc_hpf";
inline constexpr const char* compMix = "comp_mix";
inline constexpr const char* toneOn = "tone_on";
inline constexpr const char* toneTilt = "tone_tilt";
inline constexpr const char* satOn = "sat_on";
inline constexpr const char* satWarmth = "sat_warmth";
inline constexpr const char* satType = "sat_type";
inline constexpr const char* outGain = "out_gain";
inline constexpr const char* outLimiter = "out_limiter";
inline constexpr const char* outCeiling = "out_ceiling";
} // namespace ParameterIDs
