#include "Module.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "Texts.h"
#include "velkon/module.h"

namespace kit {

std::string ChannelCountText(int count) { return CountText(count, "канал", "канала", "каналов"); }

TChannelState OutputState(const TSettings& settings, const TChannelState& channels) {
  return channels.Xor(settings.ChannelSet(kInvertKey));
}

TChannelState SafeOutputState(const TSettings& settings) {
  return OutputState(settings, settings.ChannelSet(kSafeOnKey));
}

std::unique_ptr<TOutputWorker> StartOutput(const TModuleDefinition& definition,
                                           const TSettings& settings) {
  return std::make_unique<TOutputWorker>(definition.MakeLink(settings), SafeOutputState(settings),
                                         definition.Timing);
}

void CopyStatusText(const std::string& text, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return;
  size_t length = std::min(text.size(), static_cast<size_t>(size) - 1);
  // Back to the start of a character: continuation bytes are 10xxxxxx.
  if (length < text.size())
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

TKitModule::TKitModule(TModuleDefinition definition) : definition_(std::move(definition)) {}

TKitModule::~TKitModule() {
  std::unique_ptr<TOutputWorker> output;
  {
    std::lock_guard lock(controlMutex_);
    output = std::move(output_);
  }
  if (output) output->Stop(TOutputWorker::TStopEnd::Unloading);
}

void TKitModule::Open() {
  std::lock_guard lock(controlMutex_);
  ++opens_;
}

void TKitModule::Close() {
  std::unique_lock lock(controlMutex_);
  if (opens_ == 0 || --opens_ > 0) return;
  // The host's last load is about to go, and with it maybe the module's code: the output ends
  // here, on the host's thread, outside the loader.
  testing_ = false;
  hostState_.reset();
  pending_.reset();
  Replace(lock, std::nullopt, std::nullopt);
}

void TKitModule::Replace(std::unique_lock<std::mutex>& lock, std::optional<TSettings> settings,
                         std::optional<TChannelState> first) {
  std::unique_ptr<TOutputWorker> old = std::move(output_);
  outputSettings_.reset();
  restarting_ = true;
  if (first) pending_ = std::move(first);
  lock.unlock();
  old.reset();  // the safe state and the link's goodbye, within the stop timing
  lock.lock();
  restarting_ = false;
  // A state that came meanwhile (or the first one given) starts the new output.
  if (!settings && pending_ && !testing_) settings = settings_;
  if (settings && (pending_ || testing_)) {
    try {
      output_ = StartOutput(definition_, *settings);
      outputSettings_ = std::move(settings);
      if (pending_) output_->Put(*pending_);
    } catch (const std::exception&) {
      // Control (or the test) tries again with the next state.
    }
  }
  pending_.reset();
}

void TKitModule::Apply(TSettings settings) {
  std::unique_lock lock(controlMutex_);
  invert_ = settings.ChannelSet(kInvertKey);
  settings_ = std::move(settings);
  storeTried_ = false;
  // The channel test keeps its own settings until it ends; EndTest then takes these.
  if (testing_ || !output_ || outputSettings_->SameValues(*settings_)) return;
  // The old output ends with its safe state; the next Control starts one with these settings.
  Replace(lock, std::nullopt, std::nullopt);
}

void TKitModule::GetChanelCount(int32_t* count, int32_t* reserved) {
  int32_t channels = 0;
  try {
    Apply(LoadSettings(definition_.Schema));
    std::lock_guard lock(controlMutex_);
    channels = settings_->Channels();
  } catch (const std::exception&) {
    channels = definition_.Schema.DefaultChannels;
  }
  if (count != nullptr) *count = channels;
  if (reserved != nullptr) *reserved = 0;
}

TOutputStatus TKitModule::Status(std::string& text, std::string* detail) {
  std::lock_guard lock(controlMutex_);
  text.clear();
  if (detail != nullptr) detail->clear();
  if (!output_) return TOutputStatus::Unknown;
  switch (output_->Health()) {
    case THealth::Up:
      text = "Связь есть.";
      return TOutputStatus::Up;
    case THealth::Connecting:
      text = "Идёт соединение.";
      return TOutputStatus::Connecting;
    case THealth::Down:
    {
      const std::string error = output_->LastError();
      text = Sentence("Нет связи: " + FirstLine(error));
      if (detail != nullptr) *detail = DetailOf(error);
    }
      return TOutputStatus::Down;
  }
  return TOutputStatus::Unknown;
}

const char* TKitModule::GetInfo() {
  std::lock_guard infoLock(infoMutex_);
  try {
    const TSettings settings = LoadSettings(definition_.Schema);
    std::string text = definition_.Summary(settings);
    for (const std::string& problem : settings.Problems()) text += "\r\n" + problem;
    if (definition_.Notices)
      for (const std::string& notice : definition_.Notices(settings)) text += "\r\n" + notice;
    std::string status;
    if (Status(status) != TOutputStatus::Unknown) text += "\r\n" + status;
    if (const std::string path = SettingsPath(definition_.Schema); !path.empty()) {
      text += "\r\nНастройки: " + path;
      if (!settings.Stored()) text += " (файл будет создан при первом выводе)";
    }
    info_ = std::move(text);
  } catch (const std::exception& e) {
    info_ = definition_.Schema.Title + "\r\n" + e.what();
  }
  return info_.c_str();
}

int32_t TKitModule::GetInputCount(int32_t* count) {
  if (count == nullptr) return crNoData;
  try {
    std::unique_lock lock(controlMutex_);
    if (!settings_) {
      lock.unlock();
      Apply(LoadSettings(definition_.Schema));
      lock.lock();
    }
    *count = definition_.InputCount ? definition_.InputCount(*settings_) : 0;
    return crOk;
  } catch (const std::exception&) {
    return crIoError;
  }
}

int32_t TKitModule::ReadInputs(int32_t count, uint8_t* data) {
  std::lock_guard lock(controlMutex_);
  const int inputs = settings_ && definition_.InputCount ? definition_.InputCount(*settings_) : 0;
  if (count < 1 || count > inputs) return crTooManyChannels;
  if (data == nullptr) return crNoData;
  if (!output_) return crIoError;
  const TInputStates* states = output_->Inputs();
  return states != nullptr && states->Read(count, data) ? crOk : crIoError;
}

int32_t TKitModule::Control(int32_t count, const uint8_t* data) {
  try {
    std::unique_lock lock(controlMutex_);
    if (!settings_) {
      // A host that never asked for the channel count: read the settings now, once.
      lock.unlock();
      Apply(LoadSettings(definition_.Schema));
      lock.lock();
    }
    if (count > settings_->Channels()) return crTooManyChannels;
    if (data == nullptr) return crNoData;
    if (!output_ && !restarting_ && !testing_ && !settings_->Stored() && !storeTried_) {
      // The first output: the settings file is made now, with the values that identify this
      // installation, so that the output is known by the same ones next time.
      storeTried_ = true;
      TSettings stored = LoadSettings(definition_.Schema, TSettingsFile::Create);
      if (stored.Channels() == settings_->Channels()) {
        invert_ = stored.ChannelSet(kInvertKey);
        settings_ = std::move(stored);
      }
    }
    const TChannelState state =
        TChannelState::FromHost(settings_->Channels(), data, count).Xor(invert_);
    hostState_ = state;
    if (testing_) return crOk;  // shown when the test ends
    if (restarting_) {
      pending_ = state;
      return crOk;
    }
    if (!output_) {
      output_ = StartOutput(definition_, *settings_);
      outputSettings_ = settings_;
    }
    output_->Put(state);
    return output_->Health() == THealth::Down ? crIoError : crOk;
  } catch (const std::exception&) {
    return crIoError;
  }
}

void TKitModule::Test(const TSettings& settings, const TChannelState& channels) {
  std::unique_lock lock(controlMutex_);
  const TChannelState state = OutputState(settings, channels);
  if (!testing_) {
    testing_ = true;
    outputBeforeTest_ = output_ != nullptr;
  }
  if (output_ && outputSettings_->SameValues(settings)) {
    output_->Put(state);
    return;
  }
  Replace(lock, settings, state);
}

void TKitModule::EndTest() {
  std::unique_lock lock(controlMutex_);
  if (!testing_) return;
  testing_ = false;
  if (!outputBeforeTest_ || !settings_ || !hostState_) {
    // The test started the output: it ends, with its safe state, and leaves the device free.
    Replace(lock, std::nullopt, std::nullopt);
    return;
  }
  if (output_ && outputSettings_->SameValues(*settings_)) {
    output_->Put(*hostState_);
    return;
  }
  Replace(lock, *settings_, *hostState_);
}

}  // namespace kit
