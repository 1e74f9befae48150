#include "store/U_CD_Table_File.h"
#include "os/U_CD_File_IO.h"
#include "os/U_CD_Path.h"

#include <iterator>

namespace zavrin {
namespace {

// The largest string the engine is asked to hold; wider descriptors come from damaged files.
constexpr int Max_String_Width = 1 << 16;

} // namespace

TTable_File_Layout Read_Table_File_Layout(std::span<const uint8_t> image) {
    const table_format::THeader head = table_format::Read_Header(image);
    TTable_File_Layout layout;
    layout.Has_Header = head.Has_Header;
    for (const table_format::TDescriptor& d : head.Descriptors) {
        TTable_File_Descriptor descriptor;
        descriptor.Name.assign(d.Name);
        descriptor.Code = d.Code;
        descriptor.Width = d.Width;
        descriptor.Kind_Name = table_format::Kind_Name(d.Code);
        layout.Descriptors.push_back(std::move(descriptor));
    }
    return layout;
}

bool Open_Table_File(const std::string& path, TMem_Table& table, TTable_File_Layout& layout) {
    int error = 0;
    const std::unique_ptr<TFile_Bytes> file = File_IO().Read_Whole(path, error);
    if (!file) return false;
    const std::span<const uint8_t> image = file->Bytes();
    layout = Read_Table_File_Layout(image);
    for (const auto& descriptor : layout.Descriptors) {
        const TFieldType type = table_format::Kind_Of_Code(descriptor.Code);
        if (type == ftUnknown || table.FindField(descriptor.Name)) continue;
        if (type == ftString) {
            if (descriptor.Width < 1 || descriptor.Width > Max_String_Width) continue;
            table.Add_Field(descriptor.Name, type, descriptor.Width - 1);
        } else {
            table.Add_Field(descriptor.Name, type);
        }
    }
    // The catalogue's tables that carry "_High" fields today; a file of theirs without any is in
    // the older 8-bit form, which the engine decodes.
    const std::string name = Path_Name(path);
    table.Set_Has_High_Fields(name == "cd.dat" || name.starts_with("folders_") || name.starts_with("files_"));
    table.Open();
    table.LoadFromStream(image);
    return true;
}

} // namespace zavrin
