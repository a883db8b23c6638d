# What the Windows build adds to the test programs of tests/CMakeLists.txt (the same
# programs, build-win64/tests_<folder>.exe, run under Wine through scripts/wine-run.sh): the
# cases kept to the Linux suite, how the cases become CTest tests, and the programs of the
# Windows build alone.
#
# A case about a Linux facility, or one Wine cannot run, stays in the Linux suite only:
# TF_WINDOWS_LINUX_ONLY_<folder> lists it as a GoogleTest pattern (Suite.Case, Suite.*)
# with the reason beside it; a whole file that is about one goes in
# TF_TEST_FILES_LEFT_OUT_<folder>, or is named *_linux_test.cpp beside the file of the
# cases both systems share (its head comment gives the facility); a win32/ folder holds
# the cases about Windows itself.

# The programs are built beside the DLLs they load and the program itself.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(TF_SEEN_AS "Z:")
# tests/smoke starts the Linux program under a private X server (the Windows program is
# driven under Wine by tests_wine_program).
set(TF_TEST_FOLDERS_LEFT_OUT smoke)

# format_test: its local-time cases name IANA zones in TZ (setenv), which the Windows C
# runtime does not read.
set(TF_TEST_FILES_LEFT_OUT_util format_test.cpp)
set(TF_WINDOWS_LINUX_ONLY_util "")

# tests/platform: the cases of a behaviour both systems have run on both; a file named
# *_linux_test.cpp (in any folder) holds the cases about a Linux facility, its head comment
# says which. Whole files about a Linux facility:
#   drives_test.cpp, mounts_test.cpp: /proc/self/mountinfo and udev's disk labels (the
#     Windows drive list is in win32/drives_test.cpp);
#   storage_media_test.cpp: a sysfs tree of block devices;
#   trash_test.cpp: the freedesktop trash with per-mount trashes (the Recycle Bin's cases
#     are in win32/trash_test.cpp);
#   xdnd_test.cpp: X11 drags.
set(TF_TEST_FILES_LEFT_OUT_platform drives_test.cpp mounts_test.cpp storage_media_test.cpp trash_test.cpp
  xdnd_test.cpp)
set(TF_WINDOWS_LINUX_ONLY_platform "")

# tests/zembops: copy_safety_test is about unnamed files (O_TMPFILE), RENAME_NOREPLACE and
# its fallbacks, the page cache (fiemap, loop images) and tmpfs; posix_items_test about
# permission bits, nanosecond times, /dev/shm as another file system, FIFOs and sockets;
# delete_job_test about the freedesktop Trash of a temporary tree (mount namespaces, tmpfs,
# XDG_DATA_HOME), the Recycle Bin's cases being in win32/; kill_points_test's child
# (tests/kill_child.cpp, shared with the remote and video kill tests) is a Linux program:
# it waits with pause(), lets the fake ffmpeg (a sh script) go on through a FIFO, finds the
# trash and the configuration folder through XDG variables, copies without unnamed files
# (O_TMPFILE) and moves onto /dev/shm as another file system.
set(TF_TEST_FILES_LEFT_OUT_zembops copy_safety_test.cpp posix_items_test.cpp delete_job_test.cpp
  kill_points_test.cpp)
# Links: CreateSymbolicLinkW under Wine reports success and makes nothing. Names that are
# not UTF-8: only a system whose names are bytes has them (a Windows name is UTF-16).
set(TF_WINDOWS_LINUX_ONLY_zembops "Links.*" "SelfTransfer.AFolderIntoItsSubtreeThroughALinkIsRefused"
  "RemoveEmptyDirs.RemovesEmptyFoldersBottomUpAndKeepsFilledOnes" "Sidecar.AnInvalidNameGetsReplacementCharacters"
  "JobIntake.InvalidUtf8InTheCurrentItemIsReplaced")

# tests/journal
set(TF_TEST_FILES_LEFT_OUT_journal "")
# A name that is not UTF-8 exists only where names are bytes.
set(TF_WINDOWS_LINUX_ONLY_journal "JournalBuilders.ARenameOfAPathWithoutANameAndInvalidBytes")

# tests/pane
set(TF_TEST_FILES_LEFT_OUT_pane "")
# A name that is not UTF-8 is a Linux file system's: Windows names are UTF-16 (the rows'
# raw bytes, a tab's title). The listing error of a remote tab's path made local is the
# Linux file system's text (ENOENT's).
set(TF_WINDOWS_LINUX_ONLY_pane "ListingRows.LocalRowsKeepRawBytesThroughSelection" "TabTitle.LocalRemoteArchive"
  "DuplicateTab.RemoteOrArchiveTabGivesLocalTabWhoseListingFails")

# tests/search
set(TF_TEST_FILES_LEFT_OUT_search "")
# A name ending in a space: Win32 trims the spaces at the end of a name.
set(TF_WINDOWS_LINUX_ONLY_search SearchTree.NameMaskEndingInASpace)

# tests/compare
set(TF_TEST_FILES_LEFT_OUT_compare "")
# Symbolic links (a link among the scanned files, at a copy's destination, as a compare
# root): Wine's CreateSymbolicLinkW makes nothing.
set(TF_WINDOWS_LINUX_ONLY_compare CompareScan.RowsOrderAndWhatGivesNoRow
  SyncCopy.ReplacesKeepsTimesAndNeverWritesThroughALink CompareState.RootsMustBeDistinctFoldersNeitherInsideTheOther
  CompareWindowTest.SyncErrorsStayThroughRescansAndALinkIsNotWrittenThrough)

# tests/disk_usage
set(TF_TEST_FILES_LEFT_OUT_disk_usage "")
set(TF_WINDOWS_LINUX_ONLY_disk_usage "")

# tests/archive: copy_out_job makes its archives at run time with python's zipfile, 7zz and
# bsdtar (support/archive_make.h), which the Windows programs cannot run (the cases of
# archive_read and extract_job on the build's fixtures run on both systems, those that
# make archives at run time or need a named time zone, a FIFO, the file-size limit or
# links are in *_linux_test.cpp); zip_create_test watches reads with fanotify and checks
# mode bits. kill_points_test ends its child (tf_archive_kill_child, below) at its kill
# points through the platform's processes, as on Linux.
set(TF_TEST_FILES_LEFT_OUT_archive copy_out_job_test.cpp zip_create_test.cpp)
set(TF_WINDOWS_LINUX_ONLY_archive "")

# tests/editor: text_decode_test reads a FIFO and /dev/null; the saves that the file-size
# limit cuts or that go through a link are in editor_save_linux_test.
set(TF_TEST_FILES_LEFT_OUT_editor text_decode_test.cpp)
# The send-back's stand-in server is a local folder served by the pane's test helpers, which
# set times and remove files with POSIX calls (the remote jobs' Windows cases run against
# the real servers in tests_remote).
set(TF_WINDOWS_LINUX_ONLY_editor EditorSendBackTest.SuccessUploadsReloadsTheTabAndSaysSo)

# tests/video: the detection, queue and kill cases run fake ffmpeg and ffprobe shell scripts
# (sh, execute mode bits) or kill a forked child, and real_ffmpeg_test runs the host's
# ffmpeg (win32/real_tools_test.cpp runs the Windows tools of the build's tools/ folder, as
# video_window_ffmpeg_test does).
set(TF_TEST_FILES_LEFT_OUT_video detection_test.cpp encode_kill_test.cpp queue_test.cpp real_ffmpeg_test.cpp)
# The links of the first case are made with std::filesystem, which MinGW's runtime does not
# implement (and Wine's CreateSymbolicLinkW reports made without making them); the second
# makes 9,999 files, about a minute under Wine (the numbering of a name beyond ASCII runs
# there in NamesBeyondAsciiKeepTheirSpelling).
set(TF_WINDOWS_LINUX_ONLY_video OutputName.LinksAreFollowedAndADanglingOneIsTaken
  OutputName.NumberingTakesTheFirstFreeNumberAndRefusesAfterTheLast)

# tests/thumbnails: the desktop's thumbnails of videos and office documents are Linux's
# (shell_thumbnail_test: the freedesktop cache, ffmpeg frames, the pictures inside ODF and
# OOXML files; the shell's pictures are in win32/shell_thumbnail_test.cpp); the quick view's
# window, its screenshots and the program in the large-icons view need the window and app
# libraries with the headless UI driver and an X display (the window layers' test
# programs). The cases of libwebp's encoder and FIFOs are in *_linux_test.cpp; the WebP
# pictures of win32/ are made at build time by the host's ffmpeg.
set(TF_TEST_FILES_LEFT_OUT_thumbnails shell_thumbnail_test.cpp quick_view_screenshot_test.cpp
  quick_view_window_test.cpp thumbnails_program_test.cpp)
set(TF_WINDOWS_LINUX_ONLY_thumbnails "")

# tests/ui, tests/shell, tests/views, tests/dialogs, tests/app: the programs of the window
# layers, with the headless UI driver (a real ImGui context fed synthetic input). What
# draws through OpenGL in a window on Xvfb and reads the pixels back, and the comparisons
# with the reference renderer of the icons (librsvg with cairo, Linux libraries), are in
# *_linux_test.cpp. The source tree is seen through wine's drive Z:.
# A new Wine prefix holds no face that draws Japanese characters: the Windows lookup of the
# system's faces for characters is tested with faces placed in a prefix of its own
# (tests_platform's WinSystemFonts).
set(TF_WINDOWS_LINUX_ONLY_ui Fonts.OtherScriptsComeFromASystemFaceAtTheSizesDrawn)

# tests/shell, tests/views: the *_program_test.cpp files start the Linux program under a
# private X server and drive it with xdotool (the Windows program is driven under Wine by
# tests_wine_program); the *_screenshot_test.cpp files draw through OpenGL in a window on
# Xvfb and read the pixels back. path_bar_test.cpp makes its zip archive with python's zipfile
# on the host (support/archive_make.h).
set(TF_TEST_FILES_LEFT_OUT_shell frames_focus_program_test.cpp key_taps_program_test.cpp keys_program_test.cpp
  shell_layout_program_test.cpp jobs_screenshot_test.cpp path_bar_test.cpp)
# A name that is not UTF-8 exists only where names are bytes (a Windows name is UTF-16); a
# new Wine prefix holds no face that draws Chinese characters (the Windows lookup of the
# system's faces is tested by tests_platform's WinSystemFonts).
set(TF_WINDOWS_LINUX_ONLY_shell PanelText.ConflictWithANameThatIsNotUtf8
  PaletteTest.OpeningBuildsNoFontsAndTypedCharactersJoinTheNextBuild)
set(TF_TEST_FILES_LEFT_OUT_views views_program_test.cpp views_screenshot_test.cpp)
# The hover and grid cases make their pictures with the image fixtures, which write TIFF
# files with libtiff itself.
# A name that is not UTF-8 exists only where names are bytes (a Windows name is UTF-16); the
# all-zero video frame is made and read by ffmpeg, the Linux way to a video's picture.
set(TF_WINDOWS_LINUX_ONLY_views PathDisplayName.BytesThatAreNotUtf8ShowReplaced
  ThumbnailsGrid.AnAllZeroVideoFrameIsNoPicture)

# tests/dialogs: links are made with std::filesystem, which MinGW's runtime does not
# implement (and Wine's CreateSymbolicLinkW reports made without making them); a name that
# is not UTF-8 (the delete dialog's third path, the batch rename's name) exists only where
# names are bytes (a Windows name is UTF-16); two names that differ in case only are two
# files where the file system tells case apart (Linux's, not Windows'); Win32 trims the dots
# at the end of a name, so "ab." is made as "ab".
set(TF_WINDOWS_LINUX_ONLY_dialogs BatchRename.LinkToFolderIsAFolderAndUnreadableItemIsAFile
  BatchRename.ADanglingLinkAtTheTargetConflicts BatchRenameDialog.NameThatIsNotUnicodeIsShownReplacedAndAlwaysHandedOver
  DialogTest.DeleteDialogTextsForOneAndManyItems BatchRename.CaseOnlyChangeIsNeverTestedForExistence
  BatchRename.NamesOfDotsOnlyConflict)

# tests/app: the configuration's goldens are read through drive Z:, the quick view's
# pictures are made by the image fixtures (PNG, TIFF), the archives of the interaction
# cases by libarchive's writer (its DLL linked at load time), and the jobs between a local
# and a remote tab talk to the servers the server host starts (below). Kept to the Linux
# suite: FIFOs (a Windows folder holds none), symbolic links (MinGW's runtime makes none,
# and Wine's CreateSymbolicLinkW reports made without making them), the fake ffmpeg and
# ffprobe of the video cases (sh scripts with execute mode bits), xdg-open with its desktop
# entries, a folder given to another user (chown as root), the in-place write where a
# temporary name would pass Linux's longest path (4096 bytes) and writes to /dev/null, and
# the user's folders as the XDG variables name them (config_paths_linux_test). A whole file
# Linux keeps: drive_list_test, whose drive lists are built from Linux mount tables
# (mountinfo, parsed by the Linux platform layer) beside the network probe's cases.
set(TF_TEST_FILES_LEFT_OUT_app drive_list_test.cpp)
set(TF_WINDOWS_LINUX_ONLY_app "VideoTest.*" ViewEntryTest.AFifoNeverBlocks
  SaveAsTest.InPlaceWriteRefusesAFifoInsteadOfWaitingForAReader SaveAsTest.WritesInPlaceOnlyWhereNoTemporaryFileCanBeMade
  WholeFileInPlace.WritesRegularFilesOnlyAndLeavesTheRestAlone OpenEntryTest.XdgOpenRunsTheAssociatedApplication
  OpenEntryTest.PrivateFolderOfAnotherUserIsRefused OpenEntryTest.PrivateFolderThatIsALinkIsRefused
  OpenEntryTest.LinksOpenWhatTheyLeadTo DragDropTest.PathsAreResolvedAndErrorsShowTheDragAlert
  ApplyDialog.ANewFileIsNeverCreatedThroughALink)

# tests/remote: the program runs under the server host (tests/server_host.cpp, built by the
# Linux build), which starts the Linux servers its cases talk to (sshd, pyftpdlib, vsftpd,
# Apache, rclone) on its request: a Windows program under Wine cannot start them, and the
# servers are the same fixtures the Linux cases use. Whole files Linux keeps:
#   download_kill_test: children killed at chosen points (tf_kill_child, SIGKILL);
#   remote_jobs_test: its stand-in server is a local folder served by the pane's test
#     helpers, which set times and remove files with POSIX calls (the jobs' Windows cases
#     are in win32/, against the real servers).
set(TF_TEST_FILES_LEFT_OUT_remote download_kill_test.cpp remote_jobs_test.cpp)
# Links: MinGW's runtime makes none (and Wine's CreateSymbolicLinkW makes nothing). The TLS
# case names its server 127.0.0.1 with the test authority given in a file: the HTTP client's
# Schannel back end checks such an authority's certificates itself, against their DNS names
# only (an address never matches the certificate's IP entry), so the Windows build's TLS
# cases (win32/webdav_tls_test.cpp) name it localhost.
set(TF_WINDOWS_LINUX_ONLY_remote "Servers/FtpServers.RemoveTreeTakesALinkAndNotWhatItPointsTo/*"
  "WebDavTls.CertificateOfAnUnknownAuthorityIsRefusedAndAGivenOneTrusted")
# The Linux build folder, where the server host is.
set(TF_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "the Linux build folder (its tests/tf_server_host)")
set(TF_SERVER_HOST ${TF_LINUX_BUILD}/tests/tf_server_host)
set(TF_WINDOWS_HOSTED_FOLDERS remote app)

# Cases named WindowsOnly_ need Windows itself: Wine answers their calls otherwise (the
# calls and answers are in the cases' comments).
set(TF_WINDOWS_NOT_UNDER_WINE "*.WindowsOnly_*")

# Cases that open windows (a drag between windows, the shell's dialogs answered from another
# thread) need a desktop: TF_WINDOWS_DESKTOP_<folder> names their suites. They run in a
# program run of their own, tests_<folder>_desktop, on an X display of their own and in a
# Wine prefix of their own (scripts/wine-desktop-run.sh); the folder's other run leaves
# them out. Under Wine the shell's file dialogs cannot even be made and set up without a
# display (E_FAIL), so their set-up cases run there as well; and the system fonts' cases,
# which put font files in the prefix's fonts folders that no other program may see.
set(TF_WINDOWS_DESKTOP_platform "WinDragOnDesktop.*" "WinDialogsOnDesktop.*" "WinFileDialogs.*" "WinSystemFonts.*")

# How the cases of a Windows test program become CTest tests (tests/windows_suites.cmake):
# every program run under wine costs a second or two before its first case, and most cases
# take less, so each suite runs its cases in one program run; the suites whose cases are long
# run one case a run, side by side. The costs (seconds under a loaded machine) make CTest
# start the longest first: a long test started last would end the run alone.
set(TF_WINDOWS_CASE_BY_CASE "Servers/SftpBackendOps" "Servers/SftpSession" "SearchTree")
set(TF_WINDOWS_TEST_COSTS
  "Servers/SftpBackendOps.TransfersRoundTripWholeUnderAControlThatNeverStops/rclone=100"
  "Servers/SftpBackendOps.TransfersRoundTripWholeUnderAControlThatNeverStops/sshd=65"
  "Servers/SftpSession.UploadsAndDownloadsOfEverySizeArriveWholeAndCountEveryByte/rclone=70"
  "Servers/SftpSession.UploadsAndDownloadsOfEverySizeArriveWholeAndCountEveryByte/sshd=60"
  "Servers/SftpSession.APauseHoldsTheTransferBetweenChunksUntilResumeOrCancel/sshd=60"
  "Servers/SftpSession.APauseHoldsTheTransferBetweenChunksUntilResumeOrCancel/rclone=55"
  "Servers/SftpBackendOps.ACancelOrAPauseThroughTheBackendActsBetweenChunks/rclone=60"
  "Servers/SftpBackendOps.ACancelOrAPauseThroughTheBackendActsBetweenChunks/sshd=42"
  "SearchTree.ContentMessagesMatchThePlainWayWhateverTheReaders=50" "SearchTree.CancelEndsWithDoneAndTheCountsSoFar=15"
  "ArchiveRead=64" "SftpPausedTransfer=53" "SftpServers=51" "Servers/UnicodeTransfers=49" "Servers/WebDavServers=45"
  "Servers/FtpServers=30" "DiskUsageScan=28" "SftpBackendStopped=25" "Servers/SftpTargetFull=24" "RecycleBin=24"
  "WebDavFake=17")

# Registers the tests of `target` (FILTER: the cases it leaves out, a negative GoogleTest
# filter), made from its list of cases when CTest starts; the first program run makes the
# Wine prefix (scripts/wine-run.sh), which can take minutes on a loaded machine.
function(tf_windows_suite_tests target)
  cmake_parse_arguments(A "" "FILTER" "" ${ARGN})
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  if(NOT emulator)
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  set(script ${CMAKE_SOURCE_DIR}/tests/windows_suites.cmake)
  set(written ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${written}]==] OR NOT [==[${written}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
     NOT [==[${written}]==] IS_NEWER_THAN [==[${script}]==] OR
     NOT [==[${written}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${script}]==])
    tf_windows_suites_write(EXECUTABLE [==[$<TARGET_FILE:${target}>]==] EXECUTOR [==[${emulator}]==]
      FILTER [==[${A_FILTER}]==] OUTPUT [==[${written}]==] PROGRAM ${target} TIMEOUT 300 SUITE_TIMEOUT 600
      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] DISCOVERY_TIMEOUT 900
      CASE_BY_CASE [==[${TF_WINDOWS_CASE_BY_CASE}]==] COSTS [==[${TF_WINDOWS_TEST_COSTS}]==])
  endif()
  include([==[${written}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# The process id of every Windows test program (windows_process_id.cpp), compiled once: an
# object library's objects are linked whole, their initialiser with them.
add_library(tf_windows_process_id OBJECT ${CMAKE_SOURCE_DIR}/tests/windows_process_id.cpp)
target_compile_options(tf_windows_process_id PRIVATE ${TF_WARNINGS})

# The Windows side of a test program of tests/CMakeLists.txt: its process id for the
# runner's stacks of a run that outlasts its limit, the server host in front of the runner
# for the folders whose cases talk to the Linux servers, the cases kept to the Linux suite
# left out, and its tests made from its list of cases (tf_windows_suite_tests); the suites
# that need a desktop run apart, in tests_<folder>_desktop.
function(tf_os_test_program target folder)
  target_link_libraries(${target} PRIVATE tf_windows_process_id)
  if(folder IN_LIST TF_WINDOWS_HOSTED_FOLDERS)
    if(NOT EXISTS ${TF_SERVER_HOST})
      message(WARNING "${TF_SERVER_HOST} is missing: build the Linux tree first (make build), or the "
        "${target} cases fail to start")
    endif()
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
      "${TF_SERVER_HOST};${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  list(JOIN TF_WINDOWS_LINUX_ONLY_${folder} ":" cases)
  list(JOIN TF_WINDOWS_DESKTOP_${folder} ":" desktop)
  set(filter "-${TF_WINDOWS_NOT_UNDER_WINE}")
  foreach(more cases desktop)
    if(${more})
      string(APPEND filter ":${${more}}")
    endif()
  endforeach()
  tf_windows_suite_tests(${target} FILTER "${filter}")
  if(desktop)
    add_test(NAME ${target}_desktop
      COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/wine-desktop-run.sh ${CMAKE_BINARY_DIR}/wineprefix-desktop
        $<TARGET_FILE:${target}> --gtest_filter=${desktop}-${TF_WINDOWS_NOT_UNDER_WINE})
    set_tests_properties(${target}_desktop PROPERTIES TIMEOUT 600 COST 70 ENVIRONMENT TF_WINE_RUN_LIMIT=540)
  endif()
endfunction()

# The programs and pictures of the Windows build alone, called by tests/CMakeLists.txt once
# the test programs are made.
function(tf_windows_test_extras)
  # tests_video runs the real ffmpeg.exe and ffprobe.exe of the folder beside it that
  # cmake/windows.cmake copies them into, and the tests' child program standing in for a
  # tool beside the test program.
  target_compile_definitions(tests_video PRIVATE TF_TOOLS_FOLDER="${TF_WIN64_TOOLS_FOLDER}")
  add_dependencies(tests_video tf_process_child)
  # tests_thumbnails: the PDF module beside the program, and pictures made by the host's
  # ffmpeg in thumbnail_pictures/ beside it (a red left half and a blue right half, WebP
  # with alpha 128 and lossy; a one-colour video for the shell's video handler).
  find_program(TF_FFMPEG ffmpeg REQUIRED)
  set(pictures ${CMAKE_BINARY_DIR}/thumbnail_pictures)
  set(halves "color=c=0x0000FF:s=40x20,format=rgba,drawbox=x=0:y=0:w=20:h=20:color=0xFF0000:t=fill")
  add_custom_command(OUTPUT ${pictures}/halves_alpha.webp ${pictures}/halves_lossy.webp ${pictures}/clip.mp4
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pictures}
    COMMAND ${TF_FFMPEG} -v error -y -f lavfi -i ${halves},lutrgb=a=128
      -frames:v 1 -c:v libwebp -lossless 1 ${pictures}/halves_alpha.webp
    COMMAND ${TF_FFMPEG} -v error -y -f lavfi -i ${halves} -frames:v 1 -c:v libwebp -lossless 0 -q:v 90
      ${pictures}/halves_lossy.webp
    COMMAND ${TF_FFMPEG} -v error -y -f lavfi -i color=c=0xC02020:s=320x180:d=1 -c:v libx264 -pix_fmt yuv420p
      ${pictures}/clip.mp4
    VERBATIM)
  add_custom_target(thumbnail_pictures DEPENDS ${pictures}/halves_alpha.webp ${pictures}/halves_lossy.webp
    ${pictures}/clip.mp4)
  add_dependencies(tests_thumbnails thumbnail_pictures tf_pdf_module)
  tf_wine_program_tests()
  tf_windows_deps_test_program()
  tf_windows_program_imports_test(FILES tarnwickfiler.exe tarnwickfiler_pdf.dll ${TF_LAZY_DLL_NAMES})
endfunction()

# The Windows program itself under Wine, driven as a user drives it by a Linux program of the
# Linux build (tests/wine_program, support/wine_program.h): a private X server, a Wine prefix
# of its own copied from the template build-win64/wineprefix-program (made once, under a
# lock), xdotool, and the Linux servers it connects to started by the driver itself. Its
# cases become tests as those of the Windows programs do (tests/windows_suites.cmake), one
# run per case, with the program, the template and the tools' folder in the environment.
set(TF_WINE_PROGRAM_CASE_BY_CASE WineProgramFiles WineProgramContent WineProgramWindowsRules Servers/WineProgramRemote)
set(TF_WINE_PROGRAM_COSTS "Servers/WineProgramRemote.TheConnectionWindowOpensTheServersFolderInAPane/SFTP=90"
  "WineProgramContent.AZipAndA7zAreBrowsedAndThe7zIsExtracted=45")
function(tf_wine_program_tests)
  set(driver ${TF_LINUX_BUILD}/tests/tests_wine_program)
  if(NOT EXISTS ${driver})
    message(WARNING "${driver} is missing: build the Linux tree first (make build), or the WineProgram "
      "cases are not registered")
  endif()
  set(script ${CMAKE_SOURCE_DIR}/tests/windows_suites.cmake)
  set(written ${CMAKE_CURRENT_BINARY_DIR}/tests_wine_program_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/tests_wine_program_suites_include.cmake)
  set(env env "TF_WINE_PROGRAM=${CMAKE_BINARY_DIR}/tarnwickfiler.exe"
    "TF_WINE_PROGRAM_PREFIX=${CMAKE_BINARY_DIR}/wineprefix-program"
    "TF_WINE_PROGRAM_TOOLS=${CMAKE_BINARY_DIR}/${TF_WIN64_TOOLS_FOLDER}")
  file(WRITE ${include_file}
"if(EXISTS [==[${driver}]==])
  if(NOT EXISTS [==[${written}]==] OR NOT [==[${written}]==] IS_NEWER_THAN [==[${driver}]==] OR
     NOT [==[${written}]==] IS_NEWER_THAN [==[${script}]==] OR
     NOT [==[${written}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${script}]==])
    tf_windows_suites_write(EXECUTABLE [==[${driver}]==] EXECUTOR [==[${env}]==]
      FILTER [==[-${TF_WINDOWS_NOT_UNDER_WINE}]==] OUTPUT [==[${written}]==] PROGRAM tests_wine_program
      TIMEOUT 600 SUITE_TIMEOUT 600 WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] DISCOVERY_TIMEOUT 120
      CASE_BY_CASE [==[${TF_WINE_PROGRAM_CASE_BY_CASE}]==] COSTS [==[${TF_WINE_PROGRAM_COSTS}]==])
  endif()
  include([==[${written}]==])
else()
  add_test(tests_wine_program_NOT_BUILT tests_wine_program_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# tests/windows_deps: the libraries scripts/windows-deps.sh builds, each linked the way the
# Windows build uses it and made to do one real thing (tests_windows_deps.exe). The TIFF,
# WebP and JPEG pictures are made at build time by the host's ffmpeg.
function(tf_windows_deps_test_program)
  find_program(TF_FFMPEG ffmpeg REQUIRED)
  set(data ${CMAKE_BINARY_DIR}/windows_deps)
  set(lower "drawbox=x=0:y=8:w=16:h=8:color=0xCC6633:t=fill")
  add_custom_command(OUTPUT ${data}/halves.tif ${data}/halves.webp ${data}/blue.jpg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${data}
    COMMAND ${TF_FFMPEG} -v error -y -f lavfi -i color=c=0x3366CC:s=16x16,format=rgb24,${lower} -frames:v 1
      -compression_algo deflate ${data}/halves.tif
    COMMAND ${TF_FFMPEG} -v error -y -f lavfi -i color=c=0x3366CC:s=16x16,format=bgra,${lower} -frames:v 1
      -c:v libwebp -lossless 1 ${data}/halves.webp
    COMMAND ${TF_FFMPEG} -v error -y -f lavfi -i color=c=0x3366CC:s=16x16 -frames:v 1 -pix_fmt yuvj444p -q:v 1
      ${data}/blue.jpg
    VERBATIM)
  add_custom_target(windows_deps_pictures DEPENDS ${data}/halves.tif ${data}/halves.webp ${data}/blue.jpg)

  include(${CMAKE_SOURCE_DIR}/cmake/embed.cmake)
  tf_embed(font_sources font_geist_sans_regular
    ${CMAKE_SOURCE_DIR}/third_party/npm/geist/dist/fonts/geist-sans/Geist-Regular.ttf)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows_deps/*_test.cpp)
  add_executable(tests_windows_deps ${srcs} ${font_sources})
  target_link_libraries(tests_windows_deps PRIVATE tf_windows_process_id)
  add_dependencies(tests_windows_deps windows_deps_pictures)
  set_target_properties(tests_windows_deps PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_include_directories(tests_windows_deps PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(tests_windows_deps PRIVATE TF_DEPS_DATA="${TF_SEEN_AS}${CMAKE_BINARY_DIR}/windows_deps"
    TF_TOOLS_FOLDER="${TF_WIN64_TOOLS_FOLDER}")
  target_link_libraries(tests_windows_deps PRIVATE tf_glfw tf_freetype OpenGL::GL tf_pugixml tf_curl_dll
    tf_libssh_dll tf_tiff_dll tf_webp_dll tf_libraw_dll tf_poppler_cpp GTest::gtest GTest::gtest_main)
  target_compile_options(tests_windows_deps PRIVATE ${TF_WARNINGS} ${TF_TEST_OPTIMIZE})
  tf_windows_suite_tests(tests_windows_deps)
endfunction()

# What dist/win64 holds imports no DLL but the system's and its own (FILES: the file names).
function(tf_windows_program_imports_test)
  cmake_parse_arguments(A "" "" "FILES" ${ARGN})
  find_program(TF_MINGW_OBJDUMP ${TF_MINGW_TRIPLET}-objdump REQUIRED)
  add_test(NAME WindowsProgram.ImportsOnlyTheSystemsDllsAndItsOwn
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TF_MINGW_OBJDUMP} -DPREFIX=${CMAKE_BINARY_DIR}/wineprefix
      -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DDIR=${CMAKE_BINARY_DIR} "-DFILES=${A_FILES}"
      -P ${CMAKE_SOURCE_DIR}/tests/windows_imports.cmake)
endfunction()
