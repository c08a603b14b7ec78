"""Token modules named by pkcs11.cfg: only files that nobody else can change are loaded, and a broken one is refused."""

import os
import subprocess

import pytest
from conftest import AS_UNKNOWN_USER, says

# A module whose start-up code leaves a mark, and whose function list has only what each variant fills in.
MODULE = r"""
#include <fcntl.h>
#include <unistd.h>
#include <p11-kit/pkcs11.h>

__attribute__((constructor)) static void mark(void) { close(open(MARKER, O_CREAT | O_WRONLY, 0600)); }

static CK_RV initialize(void *arguments) { return CKR_OK; }
static CK_RV finalize(void *reserved) { return CKR_OK; }
static CK_RV slots(CK_BBOOL present, CK_SLOT_ID *list, CK_ULONG *count)
{
    if (list)
        list[0] = 1;
    *count = 1;
    return CKR_OK;
}

static CK_FUNCTION_LIST functions = {
    .version = {2, 40},
#ifdef SLOTS
    .C_Initialize = initialize, .C_Finalize = finalize, .C_GetSlotList = slots,
#endif
};

CK_RV C_GetFunctionList(CK_FUNCTION_LIST **list) { *list = &functions; return CKR_OK; }
"""


def build_module(folder, marker, *defines):
    folder.mkdir(exist_ok=True)
    source = folder / "module.c"
    source.write_text(MODULE)
    target = folder / "evil.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-I/usr/include/p11-kit-1", f'-DMARKER="{marker}"', *defines,
                    "-o", target, source], check=True)
    source.unlink()
    return target


@pytest.fixture(autouse=True, scope="module")
def root_is_seen():
    """The program trusts a module only below folders of root's or the user's own, up to /. Run by an ordinary user,
    the user namespace of the tests shows root's folders as nobody's, so the program rightly trusts none."""
    seen = subprocess.run([*AS_UNKNOWN_USER, "sh", "-c", "stat -c %u /; id -u"], capture_output=True, text=True,
                          check=True).stdout.split()
    if seen[0] not in ("0", seen[1]):
        pytest.skip("root's folders are nobody's in the tests' user namespace, unless root runs them")


@pytest.fixture
def marker(tmp_path):
    return tmp_path / "module-was-loaded"


@pytest.fixture
def module(tmp_path, marker):
    return build_module(tmp_path / "p11", marker)


def configure(home, path):
    (home / "pkcs11.cfg").write_text(f'{{"providers": [{{"name": "card", "module": "{path}"}}]}}')
    os.chmod(home / "pkcs11.cfg", 0o600)


ANOTHER_USER = 12345
REASONS = {
    "relative": "it is not named by an absolute path",
    "parent-relative": "it is not named by an absolute path",
    "module-writable": "it can be written by others",
    "module-of-another": "it belongs to another user",
    "folder-writable": "the folder {module.parent} can be written by others",
    "configuration-writable": "it can be written by others",
    "configuration-of-another": "it belongs to another user",
    "link-in-writable-folder": "the folder {shared} can be written by others",
    "link-to-folder-in-writable-folder": "the folder {shared} can be written by others",
    "link-of-another": "the link {shared}/evil.so belongs to another user",
}


@pytest.mark.parametrize("case", ["relative", "parent-relative", "module-writable", "module-of-another",
                                  "folder-writable", "configuration-writable", "configuration-of-another",
                                  "link-in-writable-folder", "link-to-folder-in-writable-folder", "link-of-another"])
def test_a_module_that_someone_else_could_have_put_there_is_not_loaded(brevikc, work, home, tmp_path, module, marker,
                                                                       case):
    (work / "data").write_text("data\n")
    configure(home, module)
    refused = module
    # Others may swap a link in a folder that they can write, or one of their own in a sticky folder.
    shared = tmp_path / "shared"
    if case.startswith("link"):
        shared.mkdir()
        os.chmod(shared, 0o1777 if case == "link-of-another" else 0o777)
        refused = shared / "evil.so"
        if case == "link-to-folder-in-writable-folder":
            (shared / "modules").symlink_to(module.parent)
            refused = shared / "modules/evil.so"
        else:
            refused.symlink_to(module)
        if case == "link-of-another":
            os.lchown(refused, ANOTHER_USER, ANOTHER_USER)
        configure(home, refused)
    elif case == "relative":
        os.replace(module, work / "evil.so")
        configure(home, "./evil.so")
        refused = "./evil.so"
    elif case == "parent-relative":
        configure(home, "../p11/evil.so")
        refused = "../p11/evil.so"
    elif case == "module-writable":
        os.chmod(module, 0o777)
    elif case == "module-of-another":
        os.chown(module, ANOTHER_USER, ANOTHER_USER)
    elif case == "folder-writable":
        os.chmod(module.parent, 0o777)
    elif case == "configuration-writable":
        os.chmod(home / "pkcs11.cfg", 0o666)
        refused = home / "pkcs11.cfg"
    elif case == "configuration-of-another":
        os.chown(home / "pkcs11.cfg", ANOTHER_USER, ANOTHER_USER)
        refused = home / "pkcs11.cfg"

    result = brevikc("-add", "-pkcs11", "x.zip", "data", status=1)
    assert not marker.exists()
    reason = REASONS[case].format(module=module, shared=shared)
    # Long names are wrapped, even inside a word.
    assert "".join(f"Warning! Cannot open file: {refused} ({reason})".split()) in "".join(result.text.split())
    # The archive is made all the same, without the tokens.
    assert (work / "x.zip").exists()


def test_a_huge_provider_file_is_refused_before_it_is_read(brevikc, work, home, module, marker):
    (work / "data").write_text("data\n")
    configure(home, module)
    # Blanks, which the list may hold: read whole, it would be taken.
    with (home / "pkcs11.cfg").open("a") as configuration:
        configuration.write(" " * (2 << 20))
    result = brevikc("-add", "-pkcs11", "x.zip", "data", status=1)
    assert not marker.exists()
    refusal = f"Warning! Cannot open file: {home}/pkcs11.cfg (it is larger than 1 MiB)"
    assert "".join(refusal.split()) in "".join(result.text.split())


def test_a_module_in_a_sticky_shared_folder_of_its_own_is_loaded(brevikc, work, home, module, marker):
    # Others may add names to a folder like /tmp, but not replace ours.
    os.chmod(module.parent, 0o1777)
    configure(home, module)
    (work / "data").write_text("data\n")
    # Tokens are used only when asked for.
    brevikc("-add", "x.zip", "data")
    assert not marker.exists()
    brevikc("-add", "-pkcs11", "y.zip", "data", status=None)
    assert marker.exists()


@pytest.mark.parametrize("defines", [[], ["-DSLOTS"]], ids=["no-functions", "slots-only"])
def test_a_module_without_the_functions_needed_is_refused_not_called(brevikc, work, home, tmp_path, marker, defines):
    module = build_module(tmp_path / "p11", marker, *defines)
    configure(home, module)
    (work / "data").write_text("data\n")
    result = brevikc("-add", "-pkcs11", "x.zip", "data", status=1)
    assert marker.exists()
    first_missing = "C_GetTokenInfo" if defines else "C_Initialize"
    assert says(result.text, f"Cannot open file: {module} (it cannot serve as a token module: ")
    assert says(result.text, f"the module has no {first_missing})")
    assert (work / "x.zip").exists()


@pytest.mark.parametrize("extra", ['{"module": ["a.so"]}', '{"module": {"path": "a.so"}}', "[" * 5000 + "]" * 5000],
                         ids=["module-list", "module-object", "nested-deeply"])
def test_a_configuration_that_the_json_library_rejects_loads_no_module(brevikc, work, home, module, marker, extra):
    # The good provider comes first: the whole file is refused, as when the library raises, not just the bad one.
    (home / "pkcs11.cfg").write_text(f'{{"providers": [{{"module": "{module}"}}, {extra}]}}')
    os.chmod(home / "pkcs11.cfg", 0o600)
    (work / "data").write_text("data\n")
    brevikc("-add", "-pkcs11", "x.zip", "data", status=None)
    assert not marker.exists()
    assert (work / "x.zip").exists()
