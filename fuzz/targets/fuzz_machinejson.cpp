// The virtual NC's machine model (machine.json), and the machine configuration document built
// from its axes. Properties: a refused model says why; an accepted one is consistent (axis
// names, geometry axes, frame and edge tables in range), and the document of its axes is
// well-formed XML that names each axis as the model does.

#include "FuzzSupport.h"
#include "FuzzXml.h"

#include "MachineModel.h"
#include "api/MachineInfo.h"

namespace {

void checkModel(const CMachineModel& model)
{
    FUZZ_REQUIRE(model.geometryAxisCount() >= 0 && model.geometryAxisCount() <= model.axes().size(),
                 QStringLiteral("%1 geometry axes of %2").arg(model.geometryAxisCount()).arg(model.axes().size()));
    for (int i = 0; i < model.axes().size(); ++i)
        FUZZ_REQUIRE(model.axisIndex(model.axes().at(i).name) <= i,
                     QStringLiteral("axis %1 not found by its name").arg(model.axes().at(i).name));
    for (const CMachineModel::STool& tool : model.tools())
        FUZZ_REQUIRE(tool.edge.size() == CMachineModel::EdgeParameterCount, QStringLiteral("tool %1: edge size").arg(tool.ident));
    for (const CMachineModel::SFrameValue& frame : model.frames())
        FUZZ_REQUIRE(frame.frame >= 0 && frame.frame < CMachineModel::FrameCount && frame.axisIndex >= 0
                         && frame.axisIndex < model.axes().size(),
                     QStringLiteral("frame %1 axis %2").arg(frame.frame).arg(frame.axisIndex));
}

void checkDocument(const CMachineModel& model)
{
    MachineInfoType info;
    info.model = CMachineInfo::modelName(model.nckType());
    QStringList names;
    bool carried = true;
    for (const CMachineModel::SAxis& axis : model.axes()) {
        AxisInfoType item;
        item.index = info.axes.size();
        item.type = axis.type;
        item.name = axis.name;
        info.axes.append(item);
        names.append(axis.name);
        carried = carried && FuzzXmlCarries(axis.name);
    }
    QString document;
    QString errInfo;
    const bool appended = CMachineInfo::appendMachineConfigXml(info, document, errInfo);
    if (!carried) {
        FUZZ_REQUIRE(!appended && document.isEmpty() && !errInfo.isEmpty(),
                     QStringLiteral("an axis name XML cannot carry was not refused"));
        return;
    }
    FUZZ_REQUIRE(appended, QStringLiteral("machine configuration refused: ") + errInfo);
    const QString mismatch = FuzzXmlMismatch(document, QStringLiteral("Name"), names);
    FUZZ_REQUIRE(mismatch.isEmpty(), QStringLiteral("machine configuration: ") + mismatch);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString file = FuzzInputFile(QStringLiteral("machine.json"), data, size);
    CMachineModel model;
    QString errInfo;
    if (!model.load(file, errInfo)) {
        FUZZ_REQUIRE(errInfo.startsWith(file), QStringLiteral("refusal \"%1\" does not name the file").arg(errInfo));
        return 0;
    }
    checkModel(model);
    checkDocument(model);
    return 0;
}
