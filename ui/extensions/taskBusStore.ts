// The hand-over point for commands to Image Studio and Video Studio, and the tasks they report on.
import { create } from 'zustand';

export type WorkbenchKind = 'image' | 'video';
export type WorkbenchTaskStatus = 'queued' | 'running' | 'succeeded' | 'failed';

/** What a sender hands over: a prompt, whether to run it at once, and anything of its own. */
export interface WorkbenchCommandInput {
  prompt: string;
  run?: boolean;
  [field: string]: unknown;
}

/** A command as a studio finds it: numbered, and naming its task when it asks to run. */
export interface WorkbenchCommand extends WorkbenchCommandInput {
  nonce: number;
  taskId?: string;
}

export interface WorkbenchTask {
  /** The kind, "-" and the command's nonce. */
  id: string;
  kind: WorkbenchKind;
  status: WorkbenchTaskStatus;
  prompt: string;
  /** ISO 8601 text. */
  createdAt: string;
  updatedAt: string;
  error?: string;
  successCount?: number;
  failCount?: number;
}

export type WorkbenchTaskPatch = Partial<Omit<WorkbenchTask, 'id' | 'kind' | 'createdAt' | 'updatedAt'>>;

/** The newest tasks kept; older ones are forgotten. */
export const MAX_WORKBENCH_TASKS = 30;

export interface TaskBusState {
  imageCommand: WorkbenchCommand | null;
  videoCommand: WorkbenchCommand | null;
  /** Newest first. */
  tasks: WorkbenchTask[];
  dispatchImage(command: WorkbenchCommandInput): string | undefined;
  dispatchVideo(command: WorkbenchCommandInput): string | undefined;
  updateTask(id: string, patch: WorkbenchTaskPatch): void;
  clearImageCommand(): void;
  clearVideoCommand(): void;
}

export function createTaskBusStore(now: () => Date = () => new Date()) {
  // One counter for both kinds, never reset: a nonce names one command for the page's life.
  let taskBusCounter = 0;

  return create<TaskBusState>()((set) => {
    /**
     * One slot per kind: a command no studio has taken yet is replaced by the next and lost,
     * while a task made for it stays "queued".
     */
    const dispatch = (kind: WorkbenchKind, command: WorkbenchCommandInput): string | undefined => {
      const nonce = ++taskBusCounter;
      const at = now().toISOString();
      const task: WorkbenchTask | undefined =
        command.run === true ? { id: `${kind}-${nonce}`, kind, status: 'queued', prompt: command.prompt, createdAt: at, updatedAt: at } : undefined;
      // The bus's own numbering replaces whatever the sender put under those names.
      const { nonce: _nonce, taskId: _taskId, ...fields } = command;
      const numbered: WorkbenchCommand = task ? { ...fields, prompt: command.prompt, nonce, taskId: task.id } : { ...fields, prompt: command.prompt, nonce };
      set((s) => ({
        ...(kind === 'image' ? { imageCommand: numbered } : { videoCommand: numbered }),
        ...(task ? { tasks: [task, ...s.tasks].slice(0, MAX_WORKBENCH_TASKS) } : {}),
      }));
      return task?.id;
    };

    return {
      imageCommand: null,
      videoCommand: null,
      tasks: [],
      dispatchImage: (command) => dispatch('image', command),
      dispatchVideo: (command) => dispatch('video', command),
      updateTask(id, patch) {
        set((s) => {
          if (!s.tasks.some((task) => task.id === id)) return s;
          const updatedAt = now().toISOString();
          return { tasks: s.tasks.map((task) => (task.id === id ? { ...task, ...patch, updatedAt } : task)) };
        });
      },
      clearImageCommand: () => set({ imageCommand: null }),
      clearVideoCommand: () => set({ videoCommand: null }),
    };
  });
}

export const useTaskBusStore = createTaskBusStore();
/** The page's command bus. */
export const TaskBusStore = useTaskBusStore;
