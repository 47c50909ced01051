# Ansible module pramix_fw: runs pramix-fw --json on a station.
# SPDX-License-Identifier: MIT

DOCUMENTATION = r"""
---
module: pramix_fw
short_description: Update, configure, reset or read Pramix measuring devices with pramix-fw
description:
  - Runs C(pramix-fw --json) on the station for one command and one or more
    devices, and reports each device's answer.
  - A firmware update whose result is "unchanged", and a configuration write
    that finds every item already set, report C(changed=false). A factory
    switch or a reset always changes the device. C(info) and C(history) only
    read.
  - A device that fails fails the task with its result text.
  - The tool never asks a question here: its questions are answered by the
    option I(answer_yes) (C(--yes)) or refused.
  - In check mode an update runs C(--dry-run) (every check, nothing written);
    a configuration write, factory switch or reset is not run and reported as
    a change that would be made.
options:
  command:
    description: What to do.
    required: true
    type: str
    choices: [update, config, factory, reset, info, history]
  devices:
    description: IPv4 addresses, host names or USB serial numbers; for history
      an optional filter.
    type: list
    elements: str
    default: []
  file:
    description: The firmware file (update).
    type: path
  bootloader:
    description: The file is a bootloader (ColdFire devices).
    type: bool
    default: false
  verify:
    description: Read the programmed flash back (update).
    type: bool
    default: true
  settings:
    description: Configuration items to write (config), KEY as C(pramix-fw config) prints it.
    type: dict
    default: {}
  login_file:
    description: File with the password to log in to a network device (config).
    type: path
  answer_yes:
    description: Answer Yes to the tool's questions (other users connected,
      ...) with C(--yes); without it they are answered No.
    type: bool
    default: false
  since:
    description: History rows started on or after this local date.
    type: str
  limit:
    description: At most this many history rows.
    type: int
  executable:
    description: The pramix-fw program.
    type: path
    default: pramix-fw
"""

EXAMPLES = r"""
- name: Update every device of the station
  pramix_fw:
    command: update
    file: /srv/firmware/PLV2_1.15.bin
    devices: "{{ pramix_devices }}"
    answer_yes: true

- name: Set the baud rate
  pramix_fw:
    command: config
    devices: [00ABCDEF]
    settings:
      baud_rate: 9600
"""

RETURN = r"""
devices:
  description: The answer of each device, as pramix-fw --json gave it, with
    C(changed) and C(failed) added.
  type: list
  returned: for the device commands
rows:
  description: The station's history rows, newest first.
  type: list
  returned: for history
"""

import json

from ansible.module_utils.basic import AnsibleModule

WRITES = ("update", "config", "factory", "reset")
# Session results that are no failure: 0 success, 2 unchanged.
SUCCESS_RESULTS = (0, 2)


def arguments_of(params, check_mode):
    command = params["command"]
    args = [params["executable"], "--json", command]
    if command == "update":
        args.append(params["file"])
    args.extend(params["devices"])
    if command == "update":
        if params["bootloader"]:
            args.append("--bootloader")
        if not params["verify"]:
            args.append("--no-verify")
        if check_mode:
            args.append("--dry-run")
    if command == "config":
        for key in sorted(params["settings"]):
            value = params["settings"][key]
            if isinstance(value, bool):
                value = int(value)
            args.extend(["--set", "%s=%s" % (key, value)])
        if params["login_file"]:
            args.extend(["--login-file", params["login_file"]])
    if command in ("update", "config", "factory") and params["answer_yes"]:
        args.append("--yes")
    if command == "history":
        if params["since"]:
            args.extend(["--since", params["since"]])
        if params["limit"]:
            args.extend(["--limit", str(params["limit"])])
    return args


def json_lines(text):
    objects = []
    for line in text.splitlines():
        line = line.strip()
        if not line.startswith("{"):
            continue
        try:
            objects.append(json.loads(line))
        except ValueError:
            pass
    return objects


def device_changed(command, answer):
    """Whether the device was changed, from the answer's own "changed" when
    the tool gives it, else from the result."""
    if command in ("factory", "reset"):
        return True
    if "changed" in answer and isinstance(answer["changed"], bool):
        return answer["changed"]
    if command == "config":
        return answer.get("config") == "set"
    if command == "update":
        return answer.get("result") == 0
    return False


def device_failed(answer):
    status = answer.get("exit_status")
    if isinstance(status, int):
        return status != 0
    return answer.get("result") not in SUCCESS_RESULTS


def main():
    module = AnsibleModule(
        argument_spec=dict(
            command=dict(type="str", required=True,
                         choices=["update", "config", "factory", "reset", "info", "history"]),
            devices=dict(type="list", elements="str", default=[]),
            file=dict(type="path"),
            bootloader=dict(type="bool", default=False),
            verify=dict(type="bool", default=True),
            settings=dict(type="dict", default={}),
            login_file=dict(type="path"),
            answer_yes=dict(type="bool", default=False),
            since=dict(type="str"),
            limit=dict(type="int"),
            executable=dict(type="path", default="pramix-fw"),
        ),
        required_if=[("command", "update", ["file"])],
        supports_check_mode=True,
    )
    params = module.params
    command = params["command"]
    if command != "history" and not params["devices"]:
        module.fail_json(msg="devices: at least one device is needed for " + command)
    if command == "config" and not params["settings"]:
        module.fail_json(msg="settings: nothing to write")

    if module.check_mode and command in ("config", "factory", "reset"):
        module.exit_json(changed=True, skipped_in_check_mode=True,
                         msg="check mode: %s would write to %s"
                         % (command, ", ".join(params["devices"])))

    args = arguments_of(params, module.check_mode)
    # No prompt can wait: standard input is empty.
    rc, out, err = module.run_command(args, data="", binary_data=True)
    answers = json_lines(out)

    if command == "history":
        if rc != 0:
            module.fail_json(msg=err.strip() or "pramix-fw history failed", rc=rc, stderr=err)
        module.exit_json(changed=False, rows=answers)

    devices = []
    failures = []
    for answer in answers:
        failed = device_failed(answer)
        answer["failed"] = failed
        answer["changed"] = (not failed and device_changed(command, answer)
                             and not (module.check_mode and command == "update"))
        devices.append(answer)
        if failed:
            failures.append("%s: %s" % (answer.get("device", "?"),
                                        answer.get("result_text") or answer.get("error", "")))
    changed = any(d["changed"] for d in devices)
    if rc != 0 and not failures:
        failures.append(err.strip().splitlines()[-1] if err.strip() else "exit status %d" % rc)
    if failures:
        module.fail_json(msg="; ".join(failures), changed=changed, devices=devices, rc=rc,
                         stderr=err)
    module.exit_json(changed=changed, devices=devices, rc=rc)


if __name__ == "__main__":
    main()
