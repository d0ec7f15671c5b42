// Feeds a table file to the reader of the relation and area tables with both selections, fills a table from
// what it read and looks every record up again. Nothing may crash, hang or read outside the input; entities are
// never expanded and nothing is fetched.
#include "Helper/OLAreaHelper.h"
#include "Helper/OLCodeTable.h"
#include "Helper/OLRelationHelper.h"
#include "client_fuzz.h"

#include <cstdint>
#include <cstdlib>
#include <type_traits>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    return 0;
}

template <class Tag>
static void fillAndLookUp(const OLCodeTableRead& read)
{
    OLCodeTable<Tag> table;
    table.fill(read);
    for (const auto& top : table.top()) {
        if (!top->code().isNull() && (!table.byCode(top->code()) || !table.children(top->code())))
            std::abort(); // a listed code must be found in the lookup
        for (const auto& child : table.children(top->code()).value_or(QList<typename OLCodeTable<Tag>::Ptr>{}))
            if constexpr (std::is_same_v<Tag, OLAreaTag>)
                OLAreaHelper::getShortName(*child);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    fillAndLookUp<OLRelationTag>(OLReadCodeTable(xml, "//Direct//Group", "Role"));
    fillAndLookUp<OLAreaTag>(OLReadCodeTable(xml, "//Conntry//Province", "City"));
    return 0;
}
