/*
 * Decides whether an open file is a complete ELF shared library for this machine by reading its
 * headers with positional reads, which leave the file offset where it was. isWholeLibrary requires
 * a regular file with the ELF magic and the native byte order, then chooses the 32- or 64-bit
 * layout. segmentsWithin then checks that the program header table and the file bytes of every
 * loadable segment fit inside the size that fstat reports.
 */
#include "look/library_check.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace varnel::look {
namespace {

// pread may return fewer bytes than requested, so the read repeats from the advanced offset. A
// return of 0 means end of file, so a file cut short fails the read, and a negative return fails
// as well.
bool readAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<unsigned char*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Whether [offset, offset + size) lies within a file of `fileSize` bytes.
bool within(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Checking the offset first means fileSize - offset cannot wrap around: an offset of 200 in a
    // 100-byte file fails before the subtraction is made.
    return offset <= fileSize && size <= fileSize - offset;
}

template <class Header, class ProgramHeader>
bool segmentsWithin(int fd, std::uint64_t fileSize) {
    Header header{};
    if (!readAt(fd, &header, sizeof header, 0)) return false;
    // The table is read straight into an array of ProgramHeader structs, so the entry size must
    // match exactly. A shared object must be ET_DYN and must have at least one program header.
    if (header.e_type != ET_DYN || header.e_phentsize != sizeof(ProgramHeader) ||
        header.e_phnum == 0)
        return false;
    // e_phnum is a 16-bit field, so the 64-bit product cannot overflow.
    const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    if (!within(header.e_phoff, tableSize, fileSize)) return false;
    std::vector<ProgramHeader> table(header.e_phnum);
    if (!readAt(fd, table.data(), tableSize, header.e_phoff)) return false;
    bool maps = false;
    for (const ProgramHeader& segment : table) {
        // Only PT_LOAD segments are mapped from the file. One whose p_filesz reaches past the end
        // fails the check, and a file without any loadable segment also fails through maps.
        if (segment.p_type != PT_LOAD) continue;
        if (!within(segment.p_offset, segment.p_filesz, fileSize)) return false;
        maps = true;
    }
    return maps;
}

}  // namespace

bool isWholeLibrary(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    unsigned char ident[EI_NIDENT] = {};
    if (!readAt(fd, ident, sizeof ident, 0) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return false;
    // Only this machine's byte order can be loaded at all.
    const unsigned char ownOrder =
        std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != ownOrder) return false;
    if (ident[EI_CLASS] == ELFCLASS64) return segmentsWithin<Elf64_Ehdr, Elf64_Phdr>(fd, fileSize);
    if (ident[EI_CLASS] == ELFCLASS32) return segmentsWithin<Elf32_Ehdr, Elf32_Phdr>(fd, fileSize);
    return false;
}

}  // namespace varnel::look
