/*
 * Turns data into encrypted hex text and back, from strings or files. Each public function has its
 * whole input in memory, runs it through EncryptSource or DecryptSource, whose filter chains
 * mirror each other, and returns the text or hands it to WriteNewFile. A new destination is
 * therefore created only after the whole conversion has succeeded.
 */
#include "foundation/Crypt.h"

#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

#include <cryptopp/default.h>
#include <cryptopp/cryptlib.h>
#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

#include "foundation/FileUtil.h"
#include "foundation/InputFile.h"

namespace ORV {

namespace {

const CryptoPP::byte* Bytes(const std::string& s)
{
    return reinterpret_cast<const CryptoPP::byte*>(s.data());
}

// The text is decoded from hex, then decrypted and checked, and the sink appends the result to
// plain. Each Crypto++ filter owns the one attached to it, so src releases the whole chain, also
// when an exception passes through.
std::string DecryptSource(CryptoPP::Source* (*make)(const std::string&, CryptoPP::BufferedTransformation*),
                          const std::string& input, const std::string& passPhrase)
{
    std::string plain;
    std::unique_ptr<CryptoPP::Source> src(make(
        input, new CryptoPP::HexDecoder(new CryptoPP::LegacyDecryptorWithMAC(
                   Bytes(passPhrase), passPhrase.size(), new CryptoPP::StringSink(plain), true))));
    // The source is made without pumping, so nothing has flowed yet. PumpAll also signals the end
    // of the input, at which the decryptor finishes its last block and compares the MAC.
    src->PumpAll();
    return plain;
}

// Encrypts first and writes hex last. Group size 0 and empty separators keep the hex in one
// unbroken run.
std::string EncryptSource(CryptoPP::Source* (*make)(const std::string&, CryptoPP::BufferedTransformation*),
                          const std::string& input, const std::string& passPhrase)
{
    std::string hex;
    std::unique_ptr<CryptoPP::Source> src(make(
        input, new CryptoPP::LegacyEncryptorWithMAC(
                   Bytes(passPhrase), passPhrase.size(),
                   new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true, 0, "", ""))));
    src->PumpAll();
    return hex;
}

CryptoPP::Source* FromString(const std::string& text, CryptoPP::BufferedTransformation* to)
{
    return new CryptoPP::StringSource(text, false, to);
}

// The bytes of a file; the crypto library's I/O error with the reason when it does not read
// (see InputFile.h).
std::string FileBytes(const std::string& path)
{
    std::string bytes, error;
    if (!gReadInputFile(path, bytes, &error))
        throw CryptoPP::Exception(CryptoPP::Exception::IO_ERROR, error);
    return bytes;
}

// Creates path afresh (never through an existing name or link) with the given permissions and
// writes data; the crypto library's file error when that fails.
void WriteNewFile(const std::string& path, const std::string& data, mode_t mode)
{
    gRemoveFile(path);
    // O_EXCL makes the open fail if the name exists again after the removal, instead of writing
    // into what is there. The umask still narrows mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw CryptoPP::FileSink::OpenErr(path);
    std::size_t done = 0;
    while (done < data.size()) {
        // A write may take only part of the data, so done advances by what was taken and the rest
        // is offered again.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            gRemoveFile(path);
            throw CryptoPP::FileSink::WriteErr();
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so an error here also removes the
    // file and throws.
    if (::close(fd) != 0) {
        gRemoveFile(path);
        throw CryptoPP::FileSink::WriteErr();
    }
}

}  // namespace

int gDecryptFile(const std::string& source, const std::string& destination,
                 const std::string& passPhrase)
{
    if (!gFileExists(source))
        return 0;
    // Removal comes before decryption, so after a wrong pass phrase an older result is not
    // mistaken for the new one.
    if (gFileExists(destination))
        gRemoveFile(destination);
    // Decrypted and MAC-checked in memory; the destination is created only afterwards.
    const std::string plain = DecryptSource(FromString, FileBytes(source), passPhrase);
    WriteNewFile(destination, plain, 0600);  // plain text: owner only
    return 1;
}

std::string gDecryptFileToString(const std::string& source, const std::string& passPhrase)
{
    // An empty result can also come from an empty plain text, so it does not prove that the source
    // is missing.
    if (!gFileExists(source))
        return std::string();
    return DecryptSource(FromString, FileBytes(source), passPhrase);
}

std::string gDecryptString(const std::string& hexText, const std::string& passPhrase)
{
    return DecryptSource(FromString, hexText, passPhrase);
}

int gEncryptFile(const std::string& source, const std::string& destination,
                 const std::string& passPhrase)
{
    if (!gFileExists(source))
        return 0;
    if (gFileExists(destination))
        gRemoveFile(destination);
    const std::string hex = EncryptSource(FromString, FileBytes(source), passPhrase);
    WriteNewFile(destination, hex, 0666);
    return 1;
}

std::string gEncryptFileToString(const std::string& source, const std::string& passPhrase)
{
    if (!gFileExists(source))
        return std::string();
    return EncryptSource(FromString, FileBytes(source), passPhrase);
}

std::string gEncryptString(const std::string& plainText, const std::string& passPhrase)
{
    return EncryptSource(FromString, plainText, passPhrase);
}

}  // namespace ORV
