/*
 * Turns the module's settings into a TDmxTarget and describes the module to the kit: its keys,
 * their checks, a summary line and a link factory. Checks on one key see only its value, while
 * CheckAll judges combinations that depend on the protocol or the channel count. TargetFor is
 * where shorthand such as an empty target or port 0 becomes a real address and port. The summary
 * and the link both go through it, so the text shown matches where the packets go. Its narrowing
 * casts rely on the ranges declared in the schema.
 */
#include "DmxNetSettings.h"

#include "kit/Texts.h"

namespace dmxnet {

namespace {

using kit::TKey;
using kit::TSettings;

// Like the other checks here, returns an empty string for a good value and the reason otherwise. A
// name is not looked up at this point; that happens when the sender opens.
std::string CheckTarget(const std::string& value) {
  if (value.find_first_of(" \t") != std::string::npos) return "без пробелов";
  return {};
}

// Empty is allowed because TUdpSender::Open binds to an interface only when an address is given.
// Host names are refused, as that address is parsed without any lookup.
std::string CheckLocalAddress(const std::string& value) {
  return value.empty() || IsIpv4Address(value) ? "" : "нужен адрес IPv4 или пусто";
}

// The parsed bytes are thrown away. TargetFor ignores ParseCid's result, so this check is what
// reports a malformed CID.
std::string CheckCid(const std::string& value) {
  TCid cid;
  return ParseCid(value, cid) ? "" : "нужен UUID вида xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
}

// Counts bytes, not letters: a Cyrillic letter takes two in UTF-8, so 31 of them (62 bytes) pass
// and 32 do not. The packet's name field has 64 bytes and keeps one for the final zero.
std::string CheckSourceName(const std::string& value) {
  return value.size() <= 63 ? "" : "не длиннее 63 байт";
}

bool Sacn(const TSettings& s) { return s.Text("Protocol") == "sacn"; }

// The schema's range for Universe, 0 to 63999, covers both protocols together; the part that fits
// the chosen one is enforced here.
void CheckAll(TSettings& s) {
  const bool sacn = Sacn(s);
  if (!sacn && s.Text("Target") == "multicast") s.Reject("Target", "у Art-Net нет multicast");
  if (sacn && s.Integer("Universe") < 1) s.Reject("Universe", "вселенные sACN — от 1 до 63999");
  if (!sacn && s.Integer("Universe") > 32767)
    s.Reject("Universe", "порт-адрес Art-Net — от 0 до 32767");
  // The last slot used is StartSlot + channels - 1. With 8 channels, 505 ends exactly at 512 and
  // passes, while 506 would need slot 513 and is rejected.
  if (s.Integer("StartSlot") + s.Channels() - 1 > kSlotCount)
    s.Reject("StartSlot", "с этого слота не уместить " + kit::ChannelCountText(s.Channels()) +
                              ": во вселенной DMX " +
                              kit::CountText(kSlotCount, "слот", "слота", "слотов"));
}

std::string Summary(const TSettings& s) {
  const TDmxTarget target = TargetFor(s);
  const bool sacn = target.Protocol == TProtocol::Sacn;
  const int first = target.StartSlot, last = target.StartSlot + s.Channels() - 1;
  std::string where = target.Host + ":" + std::to_string(target.Port);
  // Only an empty or keyword target gets a prefix, because the address alone would not show that
  // it was chosen by default. An address typed by the user is shown as it is, even if it is a
  // multicast one.
  if (s.Text("Target").empty() || s.Text("Target") == "multicast" ||
      s.Text("Target") == "broadcast")
    where = (sacn && s.Text("Target") != "broadcast" ? "multicast " : "broadcast ") + where;
  // Eight channels from slot 1 read as "слоты 1–8"; a single channel gets the singular form
  // without a range.
  return std::string(sacn ? "sACN (E1.31)" : "Art-Net") + ": " +
         kit::ChannelCountText(s.Channels()) + ", " + (sacn ? "вселенная " : "порт-адрес ") +
         s.Text("Universe") +
         (last > first ? ", слоты " + std::to_string(first) + "–" + std::to_string(last)
                       : ", слот " + std::to_string(first)) +
         ", " + where + ".";
}

}  // namespace

TDmxTarget TargetFor(const TSettings& s) {
  TDmxTarget t;
  t.Protocol = s.Text("Protocol") == "sacn" ? TProtocol::Sacn : TProtocol::ArtNet;
  const bool sacn = t.Protocol == TProtocol::Sacn;
  // The largest universe the schema admits, 63999, fits in 16 bits.
  const auto universe = static_cast<uint16_t>(s.Integer("Universe"));
  const std::string& target = s.Text("Target");
  // The order matters: an empty target with Art-Net is taken here, so an empty one reaching the
  // next branch belongs to sACN and becomes the universe's multicast group. For universe 300 that
  // is 239.255.1.44.
  if (target == "broadcast" || (target.empty() && !sacn))
    t.Host = "255.255.255.255";
  else if (target.empty() || target == "multicast")
    t.Host = SacnMulticastAddress(universe);
  else
    t.Host = target;
  t.Port = s.Integer("Port") != 0 ? static_cast<uint16_t>(s.Integer("Port"))
                                  : (sacn ? kSacnPort : kArtNetPort);
  t.LocalAddress = s.Text("Interface");
  ParseCid(s.Text("CID"), t.Source.Cid);
  t.Source.Name = s.Text("SourceName");
  t.Source.Priority = static_cast<uint8_t>(s.Integer("Priority"));
  // One setting fills both fields: SacnDataPacket takes the universe from the source, ArtDmxPacket
  // takes a port-address.
  t.Source.Universe = universe;
  t.PortAddress = universe;
  t.StartSlot = static_cast<int>(s.Integer("StartSlot"));
  t.OnValue = static_cast<uint8_t>(s.Integer("OnValue"));
  t.OffValue = static_cast<uint8_t>(s.Integer("OffValue"));
  t.MaxRate = static_cast<int>(s.Integer("MaxRate"));
  return t;
}

kit::TModuleDefinition Definition() {
  kit::TModuleDefinition d;
  d.Schema.Module = "dmxnet";
  d.Schema.Title = "DMX по сети (sACN / Art-Net)";
  d.Schema.DefaultChannels = 8;
  d.Schema.MaxChannels = kSlotCount;
  // Widening a range here means checking TargetFor's casts as well: Priority, OnValue and OffValue
  // go into one byte, Port and Universe into two.
  d.Schema.Keys = {
      TKey::Choice("Protocol", "sacn", {"sacn", "artnet"}, "Протокол",
                   "sacn — sACN (E1.31, UDP 5568) или artnet — Art-Net (UDP 6454).")
          .WithChoiceLabels({"sACN (E1.31)", "Art-Net"}),
      TKey::Text("Target", "", "Получатель",
                 "Куда идут пакеты: адрес IPv4 или имя узла; multicast (sACN: "
                 "239.255.<вселенная>); broadcast (255.255.255.255); пусто — multicast для sACN, "
                 "broadcast для Art-Net.",
                 CheckTarget)
          .WithHint([](const TSettings& s) {
            return Sacn(s) ? "пусто — multicast" : "пусто — broadcast";
          }),
      TKey::Integer("Port", 0, 0, 65535, "Порт UDP",
                    "Порт UDP приёмников; 0 — порт протокола (5568 или 6454).")
          .WithHint([](const TSettings& s) {
            return "по умолчанию: " + std::to_string(Sacn(s) ? kSacnPort : kArtNetPort);
          }),
      TKey::Text("Interface", "", "Адрес интерфейса",
                 "Адрес IPv4 сетевого интерфейса, с которого идут пакеты (и multicast); пусто — "
                 "по маршрутам системы.",
                 CheckLocalAddress)
          .WithHint([](const TSettings&) { return "пусто — по маршрутам системы"; }),
      TKey::Integer("Universe", 1, 0, 63999, "Вселенная",
                    "Вселенная sACN (от 1 до 63999) или порт-адрес Art-Net (от 0 до 32767: сеть, "
                    "подсеть, вселенная)."),
      TKey::Integer("StartSlot", 1, 1, kSlotCount, "Первый слот",
                    "Слот DMX (адрес) канала 1; остальные каналы идут следом."),
      TKey::Integer("OnValue", 255, 0, 255, "Значение «вкл»", "Значение слота включённого канала."),
      TKey::Integer("OffValue", 0, 0, 255, "Значение «выкл»",
                    "Значение слота выключенного канала."),
      TKey::Integer("MaxRate", kDefaultMaxRate, 10, 1000, "Пакетов в секунду, не более",
                    "Не больше стольких пакетов в секунду (от 10 до 1000), с повторами и "
                    "поддержанием связи. 44 — частота обновления полной вселенной на линии DMX, "
                    "которой ждут E1.31 и Art-Net; больше — только для приёмников, рассчитанных "
                    "на это."),
      TKey::Integer("Priority", 100, 0, 200, "Приоритет sACN", "Приоритет sACN, от 0 до 200."),
      TKey::Text("SourceName", "Velkon", "Имя источника", "Имя источника sACN, не длиннее 63 байт.",
                 CheckSourceName),
      TKey::Generated("CID", "CID источника",
                      "sACN: идентификатор источника этой установки (UUID), создаётся один раз.",
                      CheckCid, NewCid),
  };
  d.Schema.CheckAll = CheckAll;
  d.Summary = Summary;
  // No datagram output is passed, so the link sends through a real UDP socket.
  d.MakeLink = [](const TSettings& s) { return std::make_unique<TDmxLink>(TargetFor(s)); };
  return d;
}

}  // namespace dmxnet
