import { useTranslation } from 'react-i18next';
import { Link } from 'react-router-dom';

/** Drawn outside the layout: no header, no gate. */
export function NotFoundPage() {
  const { t } = useTranslation();
  return (
    <main
      className="flex min-h-dvh flex-col items-center justify-center gap-4 bg-background p-8 text-center text-foreground"
      style={{ backgroundImage: 'radial-gradient(var(--border) 1px, transparent 1px)', backgroundSize: '24px 24px' }}
    >
      <div className="flex flex-col items-center gap-4 rounded-xl bg-background p-8">
        <p data-testid="product-name" className="text-sm text-muted-foreground">
          {t('meta.title')}
        </p>
        <span className="rounded-full border border-border px-3 py-1 font-mono text-sm">404</span>
        <h1 className="text-2xl font-semibold">{t('notFound.title')}</h1>
        <p className="max-w-md text-muted-foreground">{t('notFound.description')}</p>
        <Link to="/" className="rounded-md bg-primary px-4 py-2 text-primary-foreground">
          {t('notFound.home')}
        </Link>
      </div>
    </main>
  );
}
