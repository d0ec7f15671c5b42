/*
 * Gives the configuration records defined start values, so an application sets only what it wants
 * changed. The processor defaults lie inside the ranges validate_configuration accepts and pass it
 * unchanged.
 */
#include "EngineSdk/EngineSdk.h"

EngineSdkEngineConfiguration::EngineSdkEngineConfiguration()
    : engineCallback(nullptr), reserved0(0), serverType(EngineSdkServerType_Unknown), maxCaptureWidth(320),
      maxCaptureHeight(240), maxRenderWidth(320), maxRenderHeight(240), cpuCores(1), cpuMHz(1000), cpuMips(200),
      cpuInstructionSet(0), cpuManufacturer(0), reserved1(0), netType(0), logToFile(0), logLevel(3),
      audioChannelSupported(1), mainVideoChannelSupported(1), secondVideoChannelSupported(0), dataChannelSupported(0),
      engineMode(0), reserved2(0), dnsMode(0)
{
}

EngineSdkAccountConfiguration::EngineSdkAccountConfiguration()
    : credentialCount(0), accountId(0), accountCallback(nullptr)
{
}

// The copy is allocated with new and belongs to the caller, who must delete it.
EngineSdkAccountInformation* EngineSdkAccountInformation::copy() const { return new EngineSdkAccountInformation(*this); }

// Each channel starts switched off; call_setting enables one only if the engine supports it and
// the call asks for it.
EngineSdkCallConfiguration::EngineSdkCallConfiguration()
    : audioSampleRate(8000), audioBitsPerSample(16), audioChannelEnabled(false), mainVideoChannelEnabled(false),
      secondVideoChannelEnabled(false), dataChannelEnabled(false), reqAutoAnswer(0), randomCall(0), callLocalToken(0),
      callCallback(nullptr), mainVideoCallback(nullptr), biExceptionCallback(nullptr)
{
}
