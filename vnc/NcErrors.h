#pragma once

// Result codes of the virtual NC, all in one place. 0 means success
// everywhere. The codes are `long`s as on the HMI platform; messages show them
// as "0x" and the lower-case hexadecimal digits of their 32-bit pattern.
//
// The two file-service codes that callers recognise keep the platform's
// values: 0x81501031 (a path or name longer than the NC allows) and
// 0x8300c4bc (the program is in use). All other values are this NC's own.
namespace NcError {

constexpr long Ok = 0;

// --- Data access (variables by address) ----------------------------------
// The address text does not follow the address syntax.
constexpr long AddressSyntax = 0x80400001;
// No variable of that name; also a global user variable (GUD) that no
// activated definition file defines, or a bare name in no mapped namespace.
constexpr long UnknownVariable = 0x80400002;
// Unit, row, element or tool outside the variable, a count below 1, or a
// count running past the variable's last element.
constexpr long OutOfRange = 0x80400003;
// A written value cannot be converted to the variable's type, or a list does
// not hold exactly the addressed number of elements.
constexpr long TypeMismatch = 0x80400004;
// The variable cannot be written through the data service.
constexpr long WriteProtected = 0x80400005;
// A string longer than the declared length of its STRING variable.
constexpr long StringTooLong = 0x80400006;
// The block given to a namespace mapping is not a GUD block of this NC.
constexpr long UnknownNamespace = 0x80400007;
// The NC has not been started (no model loaded).
constexpr long NotRunning = 0x80400008;

// --- File system ------------------------------------------------------------
// A path or a name longer than the NC allows (platform value).
constexpr long PathTooLong = 0x81501031;
// The file is the selected program and the channel is executing it (platform
// value): it cannot be overwritten, moved or removed now.
constexpr long ProgramInUse = 0x8300c4bc;
// File, folder or network share not found (also a missing parent folder).
constexpr long NotFound = 0x81501002;
// The target exists and overwriting was not asked for.
constexpr long AlreadyExists = 0x81501003;
// Reading or writing the backing file failed.
constexpr long IoError = 0x81501004;
// The path is malformed: empty, "." or ".." elements, a name with characters
// the NC does not accept, or an NC real path that cannot be converted.
constexpr long InvalidPath = 0x81501005;
// A file where a folder is needed or the other way round.
constexpr long WrongKind = 0x81501006;
// The NC's directory structure does not allow this here (for example a
// folder outside WKS.DIR, a file at the top of //NC or removing WKS.DIR).
constexpr long NotAllowed = 0x81501007;
// A folder that still holds entries cannot be removed.
constexpr long NotEmpty = 0x81501008;
// The file service object was not initialised (or initialised twice).
constexpr long NotInitialised = 0x81501009;
// The request is unknown or has already finished.
constexpr long UnknownRequest = 0x8150100a;
// The channel is not in reset: no other program can be selected now.
constexpr long ChannelActive = 0x8150100b;
// Only channel 1 exists.
constexpr long InvalidChannel = 0x8150100c;
// Only programs (.MPF, .SPF) can be selected.
constexpr long NotAProgram = 0x8150100d;
// The operation is not offered by this NC host.
constexpr long NotSupported = 0x8150100e;
// No program is selected, so none can be started.
constexpr long NoProgramSelected = 0x8150100f;

// --- Definition files (GUD activation) --------------------------------------
// The definition file has a syntax error; nothing was activated.
constexpr long DefinitionSyntax = 0x81502001;
// The file is not a definition file of DEF.DIR this NC knows (SGUD, MGUD,
// UGUD, GUD4 to GUD9 with suffix .DEF).
constexpr long NotADefinitionFile = 0x81502002;

// --- PI services -------------------------------------------------------------
// The PI service name is unknown.
constexpr long PiUnknown = 0x81503001;
// The PI parameters do not fit the service (unit or parameter count).
constexpr long PiParameter = 0x81503002;

// --- Machine side (program control, axes, alarms) ---------------------------
// A program is active in the channel (running or stopped): it cannot be
// started anew, and the operating mode cannot change while it runs.
constexpr long ProgramActive = 0x81504001;
// The program is not running (stop, end).
constexpr long ProgramNotRunning = 0x81504002;
// The program is not stopped, so it cannot be continued.
constexpr long ProgramNotStopped = 0x81504003;
// A program does not run in JOG.
constexpr long WrongOperatingMode = 0x81504004;
// The channel has no axis of that name.
constexpr long UnknownAxis = 0x81504005;
// No alarm of that number is active.
constexpr long UnknownAlarm = 0x81504006;
// A value outside what the machine accepts (an operating mode that does
// not exist, a position that is not a finite number).
constexpr long InvalidValue = 0x81504007;

} // namespace NcError
