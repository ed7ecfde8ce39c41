#include "pkg/cipher/simple/simple.h"

#include "pkg/cipher/simple/substitute.h"
#include "pkg/util/base64.h"

namespace simple {

const char* const kDefaultTableKey =
    "Yl0DdaJyDSYEdtbYVP1Mko6xfEjOmIXKgPPFnZNsUgJLWTdRNcfRXLpn8qg0cxu/ZkpoGU9Ap/lksk44liH8HOM22gCzPl5Hhj24FzNvMeEu"
    "ySkW9Dx9d9wRUFfotR1CyIubvNUeAeXuCJ9FBsRWnBNDGKZrMtRVP74oq7kj66VT3WAU062XLyVNzfAMg6OuENciqn8KxtlB7/hbRG60Wvt5"
    "4HD6eueJ0t4n25nPaR+NMAm7Bb07K6SQauSHIGXpe/EqXy3Cw4+V0OL/Y6GEwO2BLPd0rxLfgniaGrCgiEnMBwtGD1htipE5cfbmrGGMt/Wp"
    "tjr+JA7B6hWUfsvsng";

util::Error Key::Set(std::string_view text) {
  static const util::Error kInvalid = util::Error::New("invalid key");
  auto decoded = util::DecodeRawStdBase64(util::TrimSpace(text));
  if (!decoded || decoded->size() != table.size()) return kInvalid;
  std::copy(decoded->begin(), decoded->end(), table.begin());
  return {};
}

std::string Key::Get() const { return util::EncodeRawStdBase64(table); }

util::Result<std::shared_ptr<cipher::Block>> Block::New(std::string_view key) const {
  auto block = std::make_shared<Block>();
  if (util::Error err = block->encodeKey_.Set(key)) return {nullptr, err};
  for (int i = 0; i < 256; ++i) block->decodeKey_.table[block->encodeKey_.table[i]] = static_cast<uint8_t>(i);
  return {block, {}};
}

asio::awaitable<util::IoResult> Block::Encrypt(std::span<uint8_t> buf) {
  Substitute(buf, encodeKey_.table);
  co_return co_await src_->Write(buf);
}

asio::awaitable<util::IoResult> Block::Decrypt(std::span<uint8_t> buf) {
  util::IoResult r = co_await src_->Read(buf);
  Substitute(buf.first(r.n), decodeKey_.table);
  co_return r;
}

asio::awaitable<util::Error> Block::WaitReadable() { co_return co_await src_->WaitReadable(); }

void RegisterKind() { cipher::Register("simple", std::make_shared<const Block>()); }

}  // namespace simple
