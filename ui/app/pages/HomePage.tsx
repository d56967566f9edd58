import { ArrowRight, Plus } from 'lucide-react';
import { Trans, useTranslation } from 'react-i18next';
import { Link, useNavigate } from 'react-router-dom';

import { useCanvasStore } from '../../canvas-model/canvasStore';
import { FeaturedPrompts } from '../../library/prompt-sources/FeaturedPrompts';
import { useResolvedLanguage } from '../i18n';
import { navItems } from '../layout/navItems';
import { HighlightMark } from './HighlightMark';
import { homeCards, nextCanvasTitle } from './homeCards';

const iconOf = (key: string) => navItems.find((item) => item.slug === key)!.icon;

function SectionHeading({ label, title, hint, action }: { label: string; title: string; hint?: string; action?: React.ReactNode }) {
  return (
    <div className="mb-5 flex flex-wrap items-end justify-between gap-3">
      <div>
        <p className="text-xs font-semibold tracking-[0.18em] text-muted-foreground">{label}</p>
        <h2 className="mt-1 text-xl font-semibold">{title}</h2>
        {hint && <p className="mt-1 max-w-2xl text-sm text-muted-foreground">{hint}</p>}
      </div>
      {action}
    </div>
  );
}

export function HomePage() {
  const { t } = useTranslation();
  const language = useResolvedLanguage();
  const navigate = useNavigate();
  const hydrated = useCanvasStore((s) => s.hydrated);
  const projects = useCanvasStore((s) => s.projects);
  const dateFormat = new Intl.DateTimeFormat(language, { year: 'numeric', month: '2-digit', day: '2-digit' });

  const newCanvas = () => {
    const store = useCanvasStore.getState();
    const id = store.createProject(nextCanvasTitle(t, store.projects.length));
    void navigate(`/canvas/${id}`);
  };

  const linkClass = 'inline-flex items-center gap-1 text-sm font-medium text-muted-foreground hover:text-foreground';

  return (
    <div className="h-full overflow-y-auto" data-testid="home-page">
      <div className="mx-auto flex w-full max-w-[1440px] flex-col gap-14 px-6 pb-16 pt-12">
        <section className="flex flex-col items-start gap-5">
          <p className="text-xs font-semibold tracking-[0.22em] text-muted-foreground">{t('home.workspaceLabel')}</p>
          <h1 className="text-4xl font-semibold tracking-tight sm:text-5xl">{t('meta.title')}</h1>
          <p className="max-w-3xl text-base leading-relaxed text-muted-foreground sm:text-lg">
            <Trans
              i18nKey="home.description"
              components={{
                canvas: <HighlightMark action="underline" color="#f59e0b" />,
                content: <HighlightMark action="highlight" color="#93c5fd" />,
              }}
            />
          </p>
          <div className="flex flex-wrap gap-3">
            <button
              type="button"
              data-testid="hero-new-canvas"
              disabled={!hydrated}
              onClick={newCanvas}
              className="inline-flex h-10 items-center gap-2 rounded-lg bg-primary px-5 text-sm font-medium text-primary-foreground transition-opacity hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-50"
            >
              <Plus size={16} aria-hidden />
              {t('home.newCanvas')}
            </button>
            <Link to="/canvas" className="inline-flex h-10 items-center gap-2 rounded-lg border border-border px-5 text-sm font-medium hover:bg-accent">
              {t('home.openCanvas')}
            </Link>
          </div>
        </section>

        <section>
          <SectionHeading label={t('home.startLabel')} title={t('home.startTitle')} hint={t('home.startHint')} />
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-4" data-testid="home-cards">
            {homeCards.map(({ key, to, accent }) => {
              const Icon = iconOf(key);
              return (
                <button
                  key={key}
                  type="button"
                  data-card={key}
                  onClick={() => void navigate(to)}
                  className="flex items-start gap-3 rounded-xl border border-border bg-card p-4 text-left transition-colors hover:bg-accent"
                >
                  <span className="flex size-10 shrink-0 items-center justify-center rounded-lg" style={{ background: `${accent}18`, color: accent }}>
                    <Icon size={20} aria-hidden />
                  </span>
                  <span className="min-w-0">
                    <span className="block font-medium">{t(`home.actions.${key}.title`)}</span>
                    <span className="mt-0.5 block text-sm text-muted-foreground">{t(`home.actions.${key}.description`)}</span>
                  </span>
                </button>
              );
            })}
          </div>
        </section>

        <section>
          <SectionHeading
            label={t('home.recentLabel')}
            title={t('home.recentTitle')}
            action={
              <Link to="/canvas" className={linkClass}>
                {t('home.viewAll')} <ArrowRight size={14} aria-hidden />
              </Link>
            }
          />
          {!hydrated ? (
            <div data-testid="recent-loading" className="rounded-xl border border-dashed border-border p-8 text-center text-sm text-muted-foreground">
              {t('home.loadingProjects')}
            </div>
          ) : projects.length === 0 ? (
            <div data-testid="recent-empty" className="flex flex-col items-center gap-3 rounded-xl border border-dashed border-border p-8 text-center text-sm text-muted-foreground">
              {t('home.emptyProjects')}
              <button type="button" onClick={newCanvas} className="font-medium text-foreground underline-offset-4 hover:underline">
                {t('home.newCanvas')}
              </button>
            </div>
          ) : (
            <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-4" data-testid="recent-projects">
              {projects.slice(0, 4).map((project) => (
                <Link key={project.id} to={`/canvas/${project.id}`} className="rounded-xl border border-border bg-card p-4 transition-colors hover:bg-accent">
                  <span className="block truncate font-medium">{project.title}</span>
                  <span className="mt-1 block text-sm text-muted-foreground">
                    {t('home.projectStats', { nodes: project.nodes.length, date: dateFormat.format(new Date(project.updatedAt)) })}
                  </span>
                </Link>
              ))}
            </div>
          )}
        </section>

        <section>
          <SectionHeading
            label={t('home.promptLabel')}
            title={t('home.showcaseTitle')}
            hint={t('home.showcaseDescription')}
            action={
              <Link to="/prompts" className={linkClass}>
                {t('home.viewPrompts')} <ArrowRight size={14} aria-hidden />
              </Link>
            }
          />
          <FeaturedPrompts />
        </section>
      </div>
    </div>
  );
}
