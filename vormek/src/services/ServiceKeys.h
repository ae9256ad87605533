// The property keys of the services, each text once: the state every service keeps under
// "service.", the inputs of the framework (every service, device service, broadcast service), and
// the inputs ("input.X") and results ("output.X") of the services built on it. Where several
// services share a text, the value type is the service's own (a property id is an unsigned char
// for PropertyValueRead/Write and an unsigned short for the extended property services).
#pragma once

#include <string>

namespace vormek::services::keys {

inline const std::string InputPrefix = "input.";
inline const std::string OutputPrefix = "output.";

// Service.
inline const std::string ServiceType = "service.type";
inline const std::string ServiceRunning = "service.running";
inline const std::string ServiceCancel = "service.cancel";
inline const std::string ServiceStartTimestamp = "service.start_timestamp";
inline const std::string ServiceFinishTimestamp = "service.finish_timestamp";
inline const std::string ServiceErrorCode = "service.error_code";
inline const std::string InputTimeout = "input.timeout";
inline const std::string InputHopCount = "input.hop_count";

// DeviceService.
inline const std::string InputIndividualAddress = "input.IndividualAddress";
inline const std::string InputMaxApduLength = "input.MaxApduLength";
inline const std::string InputConnectionOriented = "input.ConnectionOriented";

// BroadcastService.
inline const std::string InputSystemBroadcast = "input.SystemBroadcast";

// Property values, plain (PropertyValueRead/Write) and extended (ExtendedPropertyValueRead,
// ExtendedPropertyDescriptionRead).
inline const std::string InputObjectIndex = "input.ObjectIndex";
inline const std::string InputObjectType = "input.ObjectType";
inline const std::string InputObjectInstance = "input.ObjectInstance";
inline const std::string InputPropertyId = "input.PropertyId";
inline const std::string InputPropertyIndex = "input.PropertyIndex";
inline const std::string InputNumberOfElements = "input.NumberOfElements";
inline const std::string InputStartIndex = "input.StartIndex";
inline const std::string OutputObjectIndex = "output.ObjectIndex";
inline const std::string OutputPropertyId = "output.PropertyId";
inline const std::string OutputPropertyIndex = "output.PropertyIndex";
inline const std::string OutputNumberOfElements = "output.NumberOfElements";
inline const std::string OutputStartIndex = "output.StartIndex";
// Property descriptions.
inline const std::string OutputMainDpt = "output.MainDPT";
inline const std::string OutputSubDpt = "output.SubDPT";
inline const std::string OutputWriteEnabled = "output.WriteEnabled";
inline const std::string OutputPdt = "output.PDT";
inline const std::string OutputMaxNumberOfElements = "output.MaxNumberOfElements";
inline const std::string OutputReadLevel = "output.ReadLevel";
inline const std::string OutputWriteLevel = "output.WriteLevel";
// Function properties.
inline const std::string OutputReturnCode = "output.ReturnCode";

// Memory (MemoryRead/Write).
inline const std::string InputAddress = "input.Address";
inline const std::string InputNumber = "input.Number";
inline const std::string InputVerifyPrincipleWritting = "input.VerifyPrincipleWritting";
inline const std::string InputDeviceSupportsVerifyMode = "input.DeviceSupportsVerifyMode";
inline const std::string OutputAddress = "output.Address";
inline const std::string OutputNumber = "output.Number";

// The data written or read (property values, function properties, memory).
inline const std::string InputData = "input.Data";
inline const std::string OutputData = "output.Data";
// The writes: whether the device's echo must equal the bytes written, and whether those bytes are
// a secret (a key, a device's FDSK) that no exception text or log line may show.
inline const std::string InputVerifyResponseData = "input.VerifyResponseData";
inline const std::string InputSecretData = "input.SecretData";

// Access levels (AuthorizeRequest, KeyWrite). The key is kept only as the input.
inline const std::string InputKey = "input.Key";
inline const std::string InputLevel = "input.Level";
inline const std::string OutputLevel = "output.Level";

// DeviceDescriptorType0Read.
inline const std::string OutputMaskVersion = "output.MaskVersion";

// IndividualAddressProgModeRead and its Single form.
inline const std::string InputWaitTime = "input.WaitTime";
inline const std::string OutputIndividualAddresses = "output.IndividualAddresses";
inline const std::string OutputIndividualAddress = "output.IndividualAddress";

// SwitchProgMode.
inline const std::string InputEnableProgMode = "input.EnableProgMode";
inline const std::string InputRealisationType = "input.RealisationType";

}  // namespace vormek::services::keys
