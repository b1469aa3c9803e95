#include "Module.h"

#include <exception>

#include "velkon/module.h"

namespace kit {

std::string ChannelCountText(int count) {
  const int tens = count % 100 / 10, units = count % 10;
  const char* word = tens == 1 || units == 0 || units >= 5 ? " каналов"
                     : units == 1                          ? " канал"
                                                           : " канала";
  return std::to_string(count) + word;
}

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

TKitModule::TKitModule(TModuleDefinition definition) : definition_(std::move(definition)) {}

TKitModule::~TKitModule() {
  std::unique_ptr<TOutputWorker> output;
  {
    std::lock_guard lock(controlMutex_);
    output = std::move(output_);
  }
  output.reset();
}

void TKitModule::Apply(TSettings settings) {
  std::unique_ptr<TOutputWorker> old;
  {
    std::lock_guard lock(controlMutex_);
    const bool same = settings_ && settings_->SameValues(settings);
    invert_ = settings.ChannelSet(kInvertKey);
    settings_ = std::move(settings);
    if (same || !output_) return;
    old = std::move(output_);
    restarting_ = true;
  }
  old.reset();
  std::lock_guard lock(controlMutex_);
  restarting_ = false;
  if (pending_) {
    try {
      output_ = StartOutput(definition_, *settings_);
      output_->Put(*pending_);
    } catch (const std::exception&) {
      // Control tries again with the next state.
    }
    pending_.reset();
  }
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

const char* TKitModule::GetInfo() {
  std::lock_guard infoLock(infoMutex_);
  try {
    const TSettings settings = LoadSettings(definition_.Schema);
    std::string text = definition_.Summary(settings);
    for (const std::string& problem : settings.Problems()) text += "\r\n" + problem;
    {
      std::lock_guard lock(controlMutex_);
      if (output_) {
        switch (output_->Health()) {
          case THealth::Up:
            text += "\r\nСвязь есть.";
            break;
          case THealth::Connecting:
            text += "\r\nИдёт соединение.";
            break;
          case THealth::Down: {
            const std::string error = output_->LastError();
            text += "\r\nНет связи: " + error + (error.ends_with('.') ? "" : ".");
            break;
          }
        }
      }
    }
    text += "\r\nНастройки: " + SettingsPath(definition_.Schema);
    info_ = std::move(text);
  } catch (const std::exception& e) {
    info_ = definition_.Schema.Title + "\r\n" + e.what();
  }
  return info_.c_str();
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
    const TChannelState state =
        TChannelState::FromHost(settings_->Channels(), data, count).Xor(invert_);
    if (restarting_) {
      pending_ = state;
      return crOk;
    }
    if (!output_) output_ = StartOutput(definition_, *settings_);
    output_->Put(state);
    return output_->Health() == THealth::Down ? crIoError : crOk;
  } catch (const std::exception&) {
    return crIoError;
  }
}

}  // namespace kit
