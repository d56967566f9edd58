// A studio's side of the command bus: each command taken once, its prompt applied, and a run
// started after that prompt is in place (or refused while busy).
import { useEffect, useRef, useState } from 'react';

import { useTaskBusStore, type WorkbenchKind } from '../../extensions/taskBusStore';

export interface WorkbenchCommandOptions {
  kind: WorkbenchKind;
  isBusy(): boolean;
  setPrompt(prompt: string): void;
  /** Starts Generate; it takes the pending task through `takePendingTask`. */
  onRun(): void;
  busyText: string;
}

export function useWorkbenchCommand({ kind, isBusy, setPrompt, onRun, busyText }: WorkbenchCommandOptions) {
  const command = useTaskBusStore((s) => (kind === 'image' ? s.imageCommand : s.videoCommand));
  const lastNonce = useRef(0);
  const pendingTask = useRef<string | undefined>(undefined);
  const [trigger, setTrigger] = useState(0);
  const latest = useRef({ isBusy, setPrompt, onRun, busyText });
  latest.current = { isBusy, setPrompt, onRun, busyText };

  useEffect(() => {
    if (!command || command.nonce === lastNonce.current) return;
    lastNonce.current = command.nonce;
    const bus = useTaskBusStore.getState();
    if (kind === 'image') bus.clearImageCommand();
    else bus.clearVideoCommand();
    if (typeof command.prompt === 'string') latest.current.setPrompt(command.prompt);
    if (command.run !== true) return;
    if (latest.current.isBusy()) {
      if (command.taskId) bus.updateTask(command.taskId, { status: 'failed', error: latest.current.busyText });
      return;
    }
    pendingTask.current = command.taskId;
    setTrigger((n) => n + 1);
  }, [command, kind]);

  // Runs after the render that applied the command's prompt.
  useEffect(() => {
    if (trigger > 0) latest.current.onRun();
  }, [trigger]);

  return {
    /** The pending task id, cleared. */
    takePendingTask(): string | undefined {
      const id = pendingTask.current;
      pendingTask.current = undefined;
      return id;
    },
  };
}
